// The engine's one clock and the local date and time texts built from it.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace core {
// "Now" for the whole engine; tests replace it. Local time throughout.
using Clock = std::function<std::chrono::system_clock::time_point()>;
void set_clock(Clock clock);                 // nullptr restores the system clock
std::chrono::system_clock::time_point now();  // the clock's current time
std::string today();                          // local date, YYYY-MM-DD
std::string now_ts();                         // local timestamp, YYYY-MM-DDTHH:MM:SS
std::string stamp_compact();                  // local timestamp, YYYYMMDD-HHMMSS (file names)

}  // namespace core

// Pins the engine's clock at a local date and time, for every kind of test.
#pragma once

#include <chrono>
#include <ctime>
#include <iomanip>
#include <sstream>
#include <string>

#include "quorvel.h"

namespace testing_support {

// "YYYY-MM-DD" (midnight) or "YYYY-MM-DDTHH:MM:SS", local time.
inline void fix_clock(const std::string& when) {
    std::string full = when.size() == 10 ? when + "T00:00:00" : when;
    std::tm tm{};
    std::istringstream in(full);
    in >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%S");
    tm.tm_isdst = -1;
    auto tp = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    core::set_clock([tp] { return tp; });
}

}  // namespace testing_support

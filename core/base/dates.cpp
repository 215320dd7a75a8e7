// base/: what every part of the engine stands on (money, values, exact sums, the clock,
// number text); it includes nothing of the project.
// The engine's one clock and the local date and time texts built from it.
#include <ctime>

#include "base/dates.h"

namespace core {

namespace {

Clock g_clock;

std::string format_local(const char* pattern) {
    std::time_t t = std::chrono::system_clock::to_time_t(now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
    return std::string(buf, n);
}

}  // namespace

void set_clock(Clock clock) { g_clock = std::move(clock); }

std::chrono::system_clock::time_point now() {
    return g_clock ? g_clock() : std::chrono::system_clock::now();
}

std::string today() { return format_local("%Y-%m-%d"); }
std::string now_ts() { return format_local("%Y-%m-%dT%H:%M:%S"); }
std::string stamp_compact() { return format_local("%Y%m%d-%H%M%S"); }

}  // namespace core

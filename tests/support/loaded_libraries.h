// Whether this process has a shared library mapped, read from /proc/self/maps.
#pragma once

#include <fstream>
#include <string>

namespace testing_support {

inline bool library_loaded(const std::string& name_part) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name_part) != std::string::npos) return true;
    return false;
}

}  // namespace testing_support

// Peak heap use of a stretch of code: the program's own allocations (operator new) plus
// SQLite's, both above what was held when the stretch began.
#pragma once

#include <cstdint>

namespace bench {

class HeapMeter {
public:
    HeapMeter();                     // starts the stretch
    std::int64_t peak_bytes() const;  // highest use above the start since then

private:
    std::int64_t cpp_start_;
    std::int64_t sqlite_start_;
};

}  // namespace bench

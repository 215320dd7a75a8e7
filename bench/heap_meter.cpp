// Replaces the global operator new and delete of a benchmark program to keep the bytes in
// use and their high-water mark.
#include "heap_meter.h"

#include <malloc.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::int64_t> g_in_use{0};
std::atomic<std::int64_t> g_peak{0};

void* take(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    std::int64_t now = g_in_use += static_cast<std::int64_t>(malloc_usable_size(p));
    std::int64_t peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void give(void* p) noexcept {
    if (!p) return;
    g_in_use -= static_cast<std::int64_t>(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

// Every form that pairs with free(), so no block is released by another allocator's delete
// (the aligned forms are left to the library, which pairs them itself).
void* operator new(std::size_t n) { return take(n); }
void* operator new[](std::size_t n) { return take(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return take(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { give(p); }
void operator delete[](void* p) noexcept { give(p); }
void operator delete(void* p, std::size_t) noexcept { give(p); }
void operator delete[](void* p, std::size_t) noexcept { give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { give(p); }

namespace bench {

HeapMeter::HeapMeter() {
    cpp_start_ = g_in_use.load();
    g_peak.store(cpp_start_);
    sqlite_start_ = sqlite3_memory_used();
    sqlite3_memory_highwater(1);
}

std::int64_t HeapMeter::peak_bytes() const {
    return (g_peak.load() - cpp_start_) + (sqlite3_memory_highwater(0) - sqlite_start_);
}

}  // namespace bench

/*
 * Sweeps a block back and forth on standard error from a thread of its own, until the object is
 * destroyed and the line wiped.
 */
#include "progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace cli {

namespace {
constexpr int WIDTH = 30;
constexpr int BLOCK = 6;
}  // namespace

Progress::Progress(std::string label) : label_(std::move(label)) {
    if (!isatty(STDERR_FILENO)) return;
    thread_ = std::thread([this] {
        for (int step = 0; !done_; ++step) {
            draw(step);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
}

Progress::~Progress() {
    if (!thread_.joinable()) return;
    done_ = true;
    // The wait comes before the wipe, so no late frame can follow it.
    thread_.join();
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(label_.size()) + WIDTH + 3, "");
    std::fflush(stderr);
}

void Progress::draw(int step) const {
    int span = WIDTH - BLOCK;
    // Positions run 0 to 24 and back: step 30 gives 30, folded to 18.
    int pos = step % (2 * span);
    if (pos > span) pos = 2 * span - pos;
    std::string bar(WIDTH, ' ');
    for (int i = 0; i < BLOCK; ++i) bar[pos + i] = '=';
    std::fprintf(stderr, "\r%s [%s]", label_.c_str(), bar.c_str());
    std::fflush(stderr);
}

}  // namespace cli

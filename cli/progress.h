// A progress bar on standard error while a long engine call runs, shown only when
// standard error is a terminal (scripts and logs stay quiet). The engine's imports
// report no per-row progress, so the bar sweeps until the call returns.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace cli {

class Progress {
public:
    explicit Progress(std::string label);
    ~Progress();  // stops and clears the bar
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

private:
    void draw(int step) const;
    std::string label_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Runs `body` with a progress bar labelled `label`; returns what body returns.
template <class F>
decltype(auto) with_progress(const std::string& label, F&& body) {
    Progress bar(label);
    return body();
}

}  // namespace cli

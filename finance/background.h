// Long work off the interface thread: an engine call or a network request on a worker thread,
// a progress dialog when it takes longer than half a second, the result back on the interface
// thread.
//
// The thread rule: the book's connection (every core:: call) is used by one thread at a time.
// While the work runs, the caller waits inside run(): the windows keep repainting but take no
// clicks, keys or closing (only the progress dialog does), so nothing on the interface thread
// reaches the engine and the connection belongs to the worker until the work returns. The work
// touches no widget: it hands back its result, or throws, and run() returns or rethrows that on
// the interface thread.
//
//   auto n = background::run<int>(owner(), {"Importing transactions…"},
//                                 [path](const background::Stop&) { return core::import(path); });
//   if (!n) return;  // stopped by Cancel
#pragma once

#include <QString>
#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <optional>

class QWidget;

namespace background {

// Thrown by the work where it stops because Cancel was pressed.
struct Stopped : std::exception {
    const char* what() const noexcept override { return "Stopped."; }
};

// What the work polls where it can stop.
class Stop {
  public:
    bool requested() const { return flag_.load(); }
    void check() const {  // throws Stopped once Cancel was pressed
        if (requested()) throw Stopped();
    }
    void request() { flag_ = true; }
    // The share of the work done (0 to 1), shown by the progress bar; until the first call the
    // bar only moves.
    void progress(double share) const { permille_ = static_cast<int>(std::clamp(share, 0.0, 1.0) * 1000); }
    int permille() const { return permille_.load(); }  // -1 before any progress

  private:
    std::atomic<bool> flag_{false};
    mutable std::atomic<int> permille_{-1};
};

struct Options {
    QString text = "Working…";  // the progress dialog's line
    bool cancellable = false;   // a Cancel button: only for work that polls its Stop
    int delay_ms = 500;         // the dialog appears when the work is still running then
};

// True while a run() is waiting for its work.
bool busy();

// Runs `work` on a worker thread and waits for it; false when it was stopped (Stopped), an
// error of the work is rethrown here. Refuses to start a second work while one runs.
bool run_void(QWidget* owner, const Options& options, const std::function<void(const Stop&)>& work);

template <class R, class F>
std::optional<R> run(QWidget* owner, const Options& options, F&& work) {
    std::optional<R> result;
    bool done = run_void(owner, options, [&](const Stop& stop) { result.emplace(work(stop)); });
    if (!done) return std::nullopt;
    return result;
}

}  // namespace background

// A real child process with its standard output read line by line, for the tests of several
// programs on one book.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);  // started at once
    ~ChildProcess();  // kills a child still running, and waits for it
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of its output, without the newline; nothing at its end or after
    // `timeout_ms` without a whole line.
    std::optional<std::string> line(int timeout_ms = 30000);
    // Every line still to come, until the child closes its output.
    std::vector<std::string> rest();
    void kill(int signal);
    int wait();  // the exit status as waitpid gives it
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    bool ended_ = false;
    bool waited_ = false;
    int status_ = 0;
};

// A forked copy of the test that runs init_db on the book at `path` and exits (0 when it
// initialised it, 1 when it was refused): for the tests that kill a start part-way.
pid_t start_init_db(const std::string& path);
// Starts init_db on `path` so, kills it with SIGKILL after `micros`; true when the kill came
// before it had ended.
bool init_db_killed_after(const std::string& path, long micros);

// What `book_child writers` children did, each waited for: their last lines' counts added up;
// every child's exit status and its count of failures are checked (gtest expectations).
struct WriterTally {
    long posted = 0, busy = 0;
};
WriterTally tally_writers(std::vector<std::unique_ptr<ChildProcess>>& writers);

// True when QUORVEL_TEST_LONG is set: the labelled long run.
bool long_run();

}  // namespace testing_support

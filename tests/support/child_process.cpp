#include "child_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "quorvel.h"

extern char** environ;

namespace testing_support {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the write end, or the pipe would never report end of file
    // after the child exits.
    close(fds[1]);
    if (rc != 0) {
        // The destructor does not run when a constructor throws, so the read end is closed here.
        close(fds[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    out_ = fds[0];
}

ChildProcess::~ChildProcess() {
    if (!waited_) {
        ::kill(pid_, SIGKILL);
        wait();
    }
    if (out_ >= 0) close(out_);
}

// Buffered lines are served first, even after the output has ended. An empty result means a
// timeout or the end of output; a last piece without a newline is not returned.
std::optional<std::string> ChildProcess::line(int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        auto nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            std::string l = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return l;
        }
        if (ended_) return std::nullopt;
        // Recomputed on each pass, so that partial reads and interrupted calls do not extend the
        // deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        int n = poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        char buf[4096];
        ssize_t got = read(out_, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0)
            ended_ = true;
        else
            buffer_.append(buf, static_cast<std::size_t>(got));
    }
}

std::vector<std::string> ChildProcess::rest() {
    std::vector<std::string> out;
    while (auto l = line(120000)) out.push_back(*l);
    return out;
}

void ChildProcess::kill(int signal) { ::kill(pid_, signal); }

int ChildProcess::wait() {
    if (!waited_) {
        // Retried when a signal interrupts the wait.
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        waited_ = true;
    }
    return status_;
}

pid_t start_init_db(const std::string& path) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("QUORVEL_FIN_DB", path.c_str(), 1);
        try {
            core::init_db();
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    return pid;
}

bool init_db_killed_after(const std::string& path, long micros) {
    pid_t pid = start_init_db(path);
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status);
}

WriterTally tally_writers(std::vector<std::unique_ptr<ChildProcess>>& writers) {
    WriterTally tally;
    for (auto& w : writers) {
        auto lines = w->rest();
        EXPECT_EQ(WEXITSTATUS(w->wait()), 0);
        if (lines.empty()) {
            ADD_FAILURE() << "a writer printed nothing";
            continue;
        }
        long p = 0, b = 0, f = 0;
        std::istringstream in(lines.back());
        std::string word;
        in >> word >> p >> word >> b >> word >> f;
        EXPECT_EQ(f, 0) << lines.back();
        tally.posted += p;
        tally.busy += b;
    }
    return tally;
}

bool long_run() { return std::getenv("QUORVEL_TEST_LONG") != nullptr; }

}  // namespace testing_support

#include "pg_cluster.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "store/store_pg.h"

namespace testing_support {

namespace {

const char* const BIN = "/usr/lib/postgresql/15/bin/";

// The system user the server runs as: the package's `postgres` when the tests run as root
// (the server refuses to run as root), else the tests' own user.
struct RunAs {
    bool switch_user = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

RunAs run_as() {
    RunAs who;
    if (geteuid() != 0) return who;
    const passwd* pw = getpwnam("postgres");
    if (!pw) throw std::runtime_error("the tests run as root, and there is no postgres user");
    who = {true, pw->pw_uid, pw->pw_gid};
    return who;
}

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Forks a program of the server's with its output in `log`; in the child the user is
// switched, and the program dies with the test when `tied` (so a killed test leaves no
// server behind).
pid_t spawn(const std::vector<std::string>& argv, const std::string& log, bool tied) {
    RunAs who = run_as();
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        if (who.switch_user &&
            (setgroups(0, nullptr) != 0 || setgid(who.gid) != 0 || setuid(who.uid) != 0))
            _exit(126);
        // set after the change of user, which would clear it
        if (tied && (prctl(PR_SET_PDEATHSIG, SIGQUIT) != 0 || getppid() != parent)) _exit(125);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

PgCluster& PgCluster::get() {
    static PgCluster cluster;
    return cluster;
}

PgCluster::PgCluster() {
    // a short path: the socket's full name must fit in 107 bytes
    std::string templ = "/tmp/quorvel-pg-XXXXXX";
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = templ;
    RunAs who = run_as();
    if (who.switch_user && chown(dir_.c_str(), who.uid, who.gid) != 0)
        throw std::runtime_error("cannot give " + dir_ + " to the postgres user");
    std::string log = dir_ + "/initdb.log";
    int status = wait_for(spawn({std::string(BIN) + "initdb", "-D", dir_ + "/data", "-U", "postgres",
                                 "-A", "trust", "-E", "UTF8", "--locale=C", "--no-sync",
                                 "--no-instructions"},
                                log, false));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("initdb failed: " + read_all(log));
    // members of the role `clerks` sign in with a password, everyone else is trusted
    std::string hba = dir_ + "/data/pg_hba.conf";
    std::string rules = "local all +clerks scram-sha-256\n" + read_all(hba);
    std::ofstream(hba, std::ios::trunc) << rules;
    start();
}

PgCluster::~PgCluster() {
    stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void PgCluster::start() {
    std::string log = dir_ + "/server.log";
    pid_ = spawn({std::string(BIN) + "postgres", "-D", dir_ + "/data", "-k", dir_, "-p", "5432",
                  "-c", "listen_addresses=", "-c", "fsync=off", "-c", "full_page_writes=off",
                  "-c", "synchronous_commit=off", "-c", "max_connections=60"},
                 log, true);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        try {
            core::pg::Connection probe(uri("postgres"));
            return;
        } catch (const std::exception&) {
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("the PostgreSQL server ended at its start: " + read_all(log));
        }
        if (std::chrono::steady_clock::now() > until)
            throw std::runtime_error("the PostgreSQL server did not start: " + read_all(log));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void PgCluster::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGINT);  // the fast shutdown: open sessions are ended
    wait_for(pid_);
    pid_ = -1;
}

void PgCluster::restart() {
    if (pid_ > 0) {
        kill(pid_, SIGQUIT);  // the immediate shutdown
        wait_for(pid_);
        pid_ = -1;
    }
    start();
}

std::string PgCluster::uri(const std::string& name) const {
    return "postgresql:///" + name + "?host=" + dir_ + "&port=5432&user=postgres";
}

std::string PgCluster::fresh_database() {
    std::string name = "book_" + std::to_string(getpid()) + "_" + std::to_string(++databases_);
    core::pg::Connection admin(uri("postgres"));
    admin.script("CREATE DATABASE " + name);
    return uri(name);
}

}  // namespace testing_support

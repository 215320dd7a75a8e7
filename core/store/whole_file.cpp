// Files written whole or not at all: every file the program writes (PDFs, CSV exports, the
// fiscal-invoice batch, copies of the book) goes to "<name>.part" beside its place, is
// flushed and checked, and only then renamed over the final name.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "store/store.h"

namespace fs = std::filesystem;

namespace core {

namespace {

std::atomic<int> g_fail_errno{0};  // tests: the error the next written bytes fail with

}  // namespace

void _fail_file_writes(int err) { g_fail_errno = err; }

std::string _file_failure(const std::string& path, int err) {
    if (err == ENOSPC || err == EDQUOT) return "The disk is full; the file was not written: " + path;
    return std::string(std::strerror(err)) + ": " + path;
}

WholeFile::WholeFile(std::string path) : path_(std::move(path)), temp_(path_ + ".part") {
    struct stat there {};
    if (::stat(path_.c_str(), &there) == 0 && S_ISCHR(there.st_mode)) {
        // a character device (/dev/null) takes the bytes as they come: no temporary file,
        // nothing renamed over it, its mode and owner the machine's
        temp_.clear();
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) throw Error(_file_failure(path_, errno));
        return;
    }
    if (::lstat(path_.c_str(), &there) == 0 && !S_ISREG(there.st_mode) && !S_ISLNK(there.st_mode))
        throw Error("Cannot write over " + path_ + ": it is not a file.");
    if (::stat(path_.c_str(), &there) == 0 && !S_ISREG(there.st_mode))  // a link to a FIFO …
        throw Error("Cannot write over " + path_ + ": it is not a file.");
    // never through a link someone left under the temporary name; an earlier writer's file
    // of that name is emptied and used again, unless that writer is still at work
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) throw Error(_file_failure(path_, errno));
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
        throw Error("Another program is writing this file just now: " + path_);
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd_, 0) != 0 ||
        ::fchmod(fd_, 0600) != 0) {
        int err = errno ? errno : EINVAL;
        ::close(fd_);
        fd_ = -1;
        throw Error(_file_failure(path_, err));
    }
}

WholeFile::~WholeFile() {
    if (fd_ < 0) return;
    if (!temp_.empty()) ::unlink(temp_.c_str());  // unlinked while still locked: no one else took it meanwhile
    ::close(fd_);
}

void WholeFile::fail(int err) {
    if (!temp_.empty()) ::unlink(temp_.c_str());
    ::close(fd_);
    fd_ = -1;
    throw Error(_file_failure(path_, err));
}

void WholeFile::write(std::string_view bytes) {
    if (fd_ < 0) throw Error("The file was finished already: " + path_);
    if (int err = g_fail_errno.load(); err != 0 && !bytes.empty()) {
        // as a full disk does: part of the bytes is written, then the write fails
        (void)!::write(fd_, bytes.data(), bytes.size() / 2);
        fail(err);
    }
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(n < 0 ? errno : ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(n));
        written_ += n;
    }
}

void WholeFile::commit(const std::function<void(const std::string&)>& check, bool counted) {
    if (fd_ < 0) throw Error("The file was finished already: " + path_);
    if (int err = g_fail_errno.load(); err != 0) fail(err);
    if (temp_.empty()) {  // a device: nothing to read back or rename
        if (check) fail(EINVAL);
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) throw Error(_file_failure(path_, errno));
        return;
    }
    if (::fsync(fd_) != 0) fail(errno);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail(errno);
    // what was written is all there: a disk that took less than it said is found here
    if (st.st_size == 0 || (counted && st.st_size != written_)) fail(ENOSPC);
    if (check) {
        try {
            check(temp_);
        } catch (...) {
            ::unlink(temp_.c_str());
            ::close(fd_);
            fd_ = -1;
            throw;
        }
    }
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) fail(errno);
    ::close(fd_);
    fd_ = -1;
    fs::path folder = fs::absolute(path_).parent_path();
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void write_file_whole(const std::string& path, std::string_view bytes) {
    WholeFile file(path);
    file.write(bytes);
    file.commit();
}

bool _remove_if_abandoned(const std::string& part) {
    int fd = ::open(part.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool gone = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                ::unlink(part.c_str()) == 0;
    ::close(fd);
    return gone;
}

}  // namespace core

// The files and folders the program writes are its user's alone, whatever the umask: the
// book holds password digests and the whole of the business's accounts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "store/store.h"

namespace fs = std::filesystem;

namespace core {

namespace {

[[noreturn]] void system_failure(const std::string& path, int err) {
    throw Error(std::string(std::strerror(err)) + ": " + path);
}

}  // namespace

int open_private(const std::string& path) {
    // O_NONBLOCK: a FIFO without a reader is refused at once instead of waiting for one
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) {
        if (errno == EISDIR || errno == ENXIO) throw Error("Cannot write over " + path + ": it is not a file.");
        return -1;
    }
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0) {
        err = errno;
    } else if (S_ISREG(st.st_mode)) {
        // an existing file keeps its mode through open(): take the others' access away
        if (::ftruncate(fd, 0) != 0 || ::fchmod(fd, 0600) != 0) err = errno;
    } else if (!S_ISCHR(st.st_mode)) {
        ::close(fd);
        throw Error("Cannot write over " + path + ": it is not a file.");
    }
    // a character device (/dev/null) is written as it is: its mode is the machine's, not ours
    if (!err && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) err = errno;
    if (err) {
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

void create_private_file(const std::string& path) {
    int fd = open_private(path);
    if (fd < 0) system_failure(path, errno);
    ::close(fd);
}

void make_private(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) system_failure(path, errno);
    // only what the program keeps (its files and folders); a device or a FIFO is not ours
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return;
    if ((st.st_mode & 077) == 0) return;
    if (::chmod(path.c_str(), st.st_mode & 0700) != 0) system_failure(path, errno);
}

void create_private_folders(const std::string& folder) {
    fs::path dir(folder);
    std::error_code ec;
    if (dir.empty() || fs::exists(dir, ec)) return;
    if (dir.has_parent_path() && dir.parent_path() != dir) create_private_folders(dir.parent_path());
    if (::mkdir(dir.c_str(), 0700) != 0) {
        if (errno == EEXIST) return;  // made meanwhile by another program
        system_failure(folder, errno);
    }
    ::chmod(dir.c_str(), 0700);  // a umask can only have taken bits away; give the owner all
}

}  // namespace core

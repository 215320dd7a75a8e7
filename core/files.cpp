// The files and folders the program writes are its user's alone, whatever the umask: the
// book holds password digests and the whole of the business's accounts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "store.h"

namespace fs = std::filesystem;

namespace core {

namespace {

[[noreturn]] void system_failure(const std::string& path, int err) {
    throw Error(std::string(std::strerror(err)) + ": " + path);
}

}  // namespace

int open_private(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    // an existing file keeps its mode through open(): take the others' access away
    if (::fchmod(fd, 0600) != 0) {
        int err = errno;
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

#include "full_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "quorvel.h"

namespace testing_support {

bool FullDisk::mount_tmpfs(const std::string& dir, long bytes) {
    std::filesystem::create_directories(dir);
    std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    return ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

void FullDisk::fill(const std::string& dir) {
    std::string filler = dir + "/filler";
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    char block[4096] = {};
    for (std::size_t size = sizeof block; size > 0;) {
        if (::write(fd, block, size) < 0) {
            if (errno != ENOSPC) break;
            size /= 2;  // the last pages, down to the last byte
        }
    }
    ::close(fd);
}

void FullDisk::unmount(const std::string& dir) { ::umount2(dir.c_str(), MNT_DETACH); }

FullDisk::FullDisk(const std::string& dir) : dir_(dir) {
    mounted_ = mount_tmpfs(dir, 256 * 1024);
    if (mounted_)
        fill(dir);
    else
        core::_fail_file_writes(ENOSPC);
}

FullDisk::~FullDisk() {
    if (mounted_)
        unmount(dir_);
    else
        core::_fail_file_writes(0);
}

}  // namespace testing_support

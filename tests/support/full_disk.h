// A folder on a full disk, for the tests of what a failed write leaves behind: a small tmpfs
// mounted there and filled to the last byte where the tests may mount one (as root), else a
// plain folder where every file the engine writes fails as on a full disk (injected).
#pragma once

#include <string>

namespace testing_support {

class FullDisk {
public:
    explicit FullDisk(const std::string& dir);  // the folder is made when missing
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    bool real() const { return mounted_; }  // a real tmpfs, not injected failures
    // Mounts an empty tmpfs of `bytes` there and leaves it to be filled by fill(); false when
    // this process may not mount (not root).
    static bool mount_tmpfs(const std::string& dir, long bytes);
    static void fill(const std::string& dir);  // one file that takes every free byte
    static void unmount(const std::string& dir);

private:
    std::string dir_;
    bool mounted_ = false;
};

}  // namespace testing_support

#include "io/output_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vortamel {

OutputFile::~OutputFile()
{
    if (fd_ >= 0)
        close(fd_);
    if (!tmp_.empty())
        unlink(tmp_.c_str());
}

bool OutputFile::open(const std::string &path, std::string *why)
{
    path_ = path;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved))
            path_ = resolved;
    }
    mode_t mode;
    if (stat(path_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            *why = "it is a directory";
            return false;
        }
        if (access(path_.c_str(), W_OK) != 0) {
            *why = std::strerror(errno);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            fd_ = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd_ < 0)
                *why = std::strerror(errno);
            return fd_ >= 0;
        }
        replaces_ = true;
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }

    tmp_ = path_ + ".tmpXXXXXX";
    fd_ = mkostemp(tmp_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        *why = std::strerror(errno);
        tmp_.clear();
        return false;
    }
    fchmod(fd_, mode);
    return true;
}

void OutputFile::write(std::string_view bytes)
{
    while (!bytes.empty() && error_ == 0) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            break;
        }
        bytes.remove_prefix((size_t)n);
    }
}

bool OutputFile::commit(std::string *why)
{
    // The data reach the disk before the name moves over an earlier file; a
    // new name has nothing to lose.
    int err = error_;
    if (err == 0 && replaces_ && fsync(fd_) != 0)
        err = errno;
    if (close(fd_) != 0 && err == 0)
        err = errno;
    fd_ = -1;
    if (err == 0 && !tmp_.empty() && std::rename(tmp_.c_str(), path_.c_str()) != 0)
        err = errno;
    if (err == 0) {
        tmp_.clear();
        return true;
    }
    *why = std::strerror(err);
    return false;
}

} // namespace vortamel

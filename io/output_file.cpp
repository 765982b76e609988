#include "io/output_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vortamel {

namespace {

// The names of files being written, for the signal handler: fixed slots
// that it can read without locks or allocation.
constexpr int SLOTS = 8;
struct Slot {
    volatile sig_atomic_t used;
    char path[PATH_MAX + 16];
};
Slot slots[SLOTS];

// A name the handler is to remove; with every slot taken it is not
// remembered (the file is still removed when the run ends normally).
void remember(const std::string &path)
{
    for (Slot &s : slots)
        if (!s.used && path.size() < sizeof s.path) {
            std::memcpy(s.path, path.c_str(), path.size() + 1);
            s.used = 1;
            return;
        }
}

void forget(const std::string &path)
{
    for (Slot &s : slots)
        if (s.used && path == s.path)
            s.used = 0;
}

void on_signal(int sig)
{
    for (Slot &s : slots)
        if (s.used)
            unlink(s.path);
    signal(sig, SIG_DFL);
    raise(sig);
}

std::string directory_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A random name beside `path` that no file has.
int make_beside(const std::string &path, std::string *tmp)
{
    *tmp = path + ".tmpXXXXXX";
    int fd = mkostemp(tmp->data(), O_CLOEXEC);
    if (fd >= 0)
        remember(*tmp);
    else
        tmp->clear();
    return fd;
}

// Why a derived output may not replace a file of this kind; empty for a
// regular file.
std::string kind_refused(mode_t mode)
{
    if (S_ISLNK(mode))
        return "it is a symbolic link";
    if (S_ISDIR(mode))
        return "it is a directory";
    if (S_ISFIFO(mode))
        return "it is a FIFO";
    if (S_ISSOCK(mode))
        return "it is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device";
    return S_ISREG(mode) ? "" : "it is not a regular file";
}

mode_t new_file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Up to `n` bytes of `fd` from `offset`.
std::string read_at(int fd, off_t offset, size_t n)
{
    std::string bytes(n, '\0');
    size_t got = 0;
    while (got < n) {
        ssize_t r = pread(fd, bytes.data() + got, n - got, offset + (off_t)got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += (size_t)r;
    }
    bytes.resize(got);
    return bytes;
}

// Give the unnamed file `fd` the name `name`; false with errno when it cannot.
bool link_unnamed(int fd, const std::string &name)
{
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    return linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

}   // namespace

void RemoveUnfinishedFilesOnSignals()
{
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

OutputFile::~OutputFile()
{
    if (fd_ >= 0)
        close(fd_);
    if (!tmp_.empty()) {
        unlink(tmp_.c_str());
        forget(tmp_);
    }
}

FoundFile LookAt(const std::string &path)
{
    FoundFile found;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return found;
    found.exists = true;
    if (found.refusal = kind_refused(st.st_mode); !found.refusal.empty())
        return found;
    // Opened without following a link or waiting on a pipe, in case either
    // took the name since.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return found;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const size_t size = (size_t)st.st_size, peek = FoundFile::PEEK_BYTES;
        found.head = read_at(fd, 0, std::min(size, peek));
        found.tail = size > peek ? read_at(fd, (off_t)(size - peek), peek) : found.head;
    } else {
        found.refusal = kind_refused(st.st_mode);
    }
    close(fd);
    return found;
}

bool OutputFile::open(const std::string &path, std::string *why, OutputName name)
{
    path_ = path;
    derived_ = name == OutputName::Derived;
    struct stat st;
    if (!derived_ && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved))
            path_ = resolved;
    }
    mode_t mode;
    // A derived name is looked at as it is: a link there is not followed.
    if ((derived_ ? lstat(path_.c_str(), &st) : stat(path_.c_str(), &st)) == 0) {
        const std::string refused = derived_              ? kind_refused(st.st_mode)
                                    : S_ISDIR(st.st_mode) ? "it is a directory"
                                                          : "";
        if (!refused.empty()) {
            *why = refused;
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
            direct_ = true;
            return fd_ >= 0;
        }
        replaces_ = true;
        mode = st.st_mode & 07777;
    } else {
        mode = new_file_mode();
    }

    // A file without a name in the target's folder, where the file system
    // has them; else one under a random name beside the target.
    fd_ = ::open(directory_of(path_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ < 0)
        fd_ = make_beside(path_, &tmp_);
    if (fd_ < 0) {
        *why = std::strerror(errno);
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

// The unnamed file takes the target's name at once when that is free; over
// an earlier file it takes a name beside it, to be renamed over the target.
// A derived name that was free when opened and is taken now is left to
// what took it. 0, or an errno value.
int OutputFile::name_unnamed()
{
    if (!replaces_) {
        if (link_unnamed(fd_, path_))
            return 0;
        if (errno != EEXIST || derived_)
            return errno;
    }
    for (int attempt = 0; attempt < 100; attempt++) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".tmp%d-%d", (int)getpid(), attempt);
        std::string name = path_ + suffix;
        if (link_unnamed(fd_, name)) {
            tmp_ = name;
            remember(tmp_);
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

bool OutputFile::commit(std::string *why)
{
    // The data reach the disk before the name moves over an earlier file; a
    // new name has nothing to lose.
    int err = error_;
    if (err == 0 && replaces_ && fsync(fd_) != 0)
        err = errno;
    const bool unnamed = !direct_ && tmp_.empty();
    if (err == 0 && unnamed)
        err = name_unnamed();
    if (close(fd_) != 0 && err == 0)
        err = errno;
    fd_ = -1;
    if (err == 0 && !tmp_.empty()) {
        if (derived_ && !replaces_) {
            // Taken only while it is free, as an unnamed file takes it.
            if (link(tmp_.c_str(), path_.c_str()) != 0)
                err = errno;
            else
                unlink(tmp_.c_str());
        } else if (std::rename(tmp_.c_str(), path_.c_str()) != 0) {
            err = errno;
        }
    }
    if (err == 0) {
        forget(tmp_);
        tmp_.clear();
        return true;
    }
    *why = std::strerror(err);
    return false;
}

}   // namespace vortamel

// Sources with a path that open accepts, for the file reader under test: a
// file in memory, rewritten for every input of a fuzz target, and a pipe that
// never ends.
#pragma once

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

struct MemFile {
    int fd = -1;
    std::string path;

    explicit MemFile(const char *name)
    {
        fd = memfd_create(name, 0);
        if (fd < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    void write(const void *data, size_t size)
    {
        if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != (ssize_t)size) {
            std::perror("memfd write");
            std::abort();
        }
    }
};

// A pipe with a path that open accepts, fed by a thread that writes the
// input over and over, with no end, until the reader has gone; an empty input
// is no bytes and the end at once.
class EndlessPipe {
public:
    EndlessPipe(const void *data, size_t size)
    {
        if (pipe2(fds_, O_CLOEXEC) != 0) {
            std::perror("pipe2");
            std::abort();
        }
        path = "/proc/self/fd/" + std::to_string(fds_[0]);
        if (size == 0) {
            close(fds_[1]);
            return;
        }
        // Whole copies up to 64 KiB, so that few writes go round.
        std::string text((const char *)data, size);
        while (text.size() < (1 << 16))
            text += text;
        writer_ = std::thread([this, text] {
            // The reader's going shows as EPIPE; the signal stays blocked in this thread.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            // A write cut short goes on where it stopped: the stream is the
            // input repeated, byte for byte.
            for (size_t at = 0;;) {
                ssize_t n = ::write(fds_[1], text.data() + at, text.size() - at);
                if (n < 0 && errno != EINTR)
                    break;
                at = (at + std::max<ssize_t>(n, 0)) % text.size();
            }
            close(fds_[1]);
        });
    }
    // Once the reader has closed its end, closing this last one ends the writer.
    ~EndlessPipe()
    {
        close(fds_[0]);
        if (writer_.joinable())
            writer_.join();
    }
    EndlessPipe(const EndlessPipe &) = delete;
    EndlessPipe &operator=(const EndlessPipe &) = delete;

    std::string path;

private:
    int fds_[2];
    std::thread writer_;
};

// A file in memory with a path that open accepts, rewritten for every input
// of a fuzz target: the file reader under test takes a path.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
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

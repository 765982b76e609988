#include "driver/figure_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "io/messages.h"

using namespace vortamel;

FigureEntry LoadFigureModule(std::string *why)
{
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        *why = std::string("the figure module could not be found: /proc/self/exe: ") + std::strerror(errno);
        return nullptr;
    }
    std::string path(exe, (size_t)n);
    path.resize(path.rfind('/') + 1);
    path += FIGURE_MODULE;
    // An absolute path: dlopen opens that file and searches nowhere.
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void *entry = module ? dlsym(module, FIGURE_ENTRY) : nullptr;
    if (!entry) {
        const char *error = dlerror();
        *why = "the figure module '" + Shown(path) + "' could not be loaded: " + (error ? error : "no entry point");
        return nullptr;
    }
    return reinterpret_cast<FigureEntry>(entry);
}

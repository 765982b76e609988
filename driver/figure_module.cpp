#include "driver/figure_module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "io/messages.h"

using namespace vortamel;

// The file this code was loaded from: the program's executable, or the
// Python module when `python -m vortamel` runs the program. The dynamic
// linker names a shared object as it was opened (the executable it leaves
// unnamed); the name is made absolute at once.
static std::string code_file(std::string *why)
{
    Dl_info info;
    link_map *map = nullptr;
    if (dladdr1(reinterpret_cast<void *>(&LoadFigureModule), &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP)
        && map && map->l_name[0]) {
        char *path = realpath(map->l_name, nullptr);
        if (!path) {
            *why = "the figure module could not be found: " + Shown(map->l_name) + ": " + std::strerror(errno);
            return "";
        }
        std::string file(path);
        std::free(path);
        return file;
    }
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        *why = std::string("the figure module could not be found: /proc/self/exe: ") + std::strerror(errno);
        return "";
    }
    return std::string(exe, (size_t)n);
}

FigureEntry LoadFigureModule(std::string *why)
{
    std::string folder = code_file(why);
    if (folder.empty())
        return nullptr;
    folder.resize(folder.rfind('/') + 1);
    // Beside the program in its build folder; in its library folder once installed.
    const std::string beside = folder + FIGURE_MODULE;
    const std::string installed = folder + VORTAMEL_MODULE_DIR_FROM_PROGRAM + "/" + FIGURE_MODULE;
    const bool is_beside = access(beside.c_str(), F_OK) == 0;
    if (!is_beside && access(installed.c_str(), F_OK) != 0) {
        *why = "the figure module is neither beside the program ('" + Shown(beside) + "') nor in its library folder ('"
               + Shown(installed) + "')";
        return nullptr;
    }
    const std::string &path = is_beside ? beside : installed;
    // An absolute path: dlopen opens that file and searches nowhere.
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void *entry = module ? dlsym(module, FIGURE_ENTRY) : nullptr;
    if (!entry) {
        const char *error = dlerror();
        *why = "the figure module '" + Shown(path) + "' could not be loaded: " + (error ? error : "no entry point");
        if (module)
            dlclose(module);
        return nullptr;
    }
    // The figure's types, std::string among them, cross into the module:
    // one of another build may lay them out otherwise.
    const auto stamp = reinterpret_cast<FigureStampEntry>(dlsym(module, FIGURE_STAMP_ENTRY));
    const char *its = stamp ? stamp() : nullptr;
    if (!its || std::strcmp(its, FIGURE_BUILD_STAMP) != 0) {
        *why = "the figure module '" + Shown(path) + "' is of another build ("
               + (its ? "its stamp " + Shown(its) : std::string("it has no stamp")) + ", this program's "
               + FIGURE_BUILD_STAMP + "): reinstall the program";
        dlclose(module);
        return nullptr;
    }
    return reinterpret_cast<FigureEntry>(entry);
}

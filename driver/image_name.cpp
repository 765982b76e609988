#include "driver/image_name.h"

#include <sys/stat.h>

#include "display/graphics.h"

namespace {

bool same_file(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    if (a == b)
        return true;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Free for the image: no file there (a dangling link counts as a file), or
// an image this program made.
bool free_for_image(const std::string &name, const std::string &data, const std::string &results)
{
    struct stat st;
    if (same_file(name, data) || same_file(name, results))
        return false;
    if (lstat(name.c_str(), &st) != 0)
        return true;
    return graph_is_screen_image(name.c_str());
}

}   // namespace

std::string ImagePath(const std::string &data, const std::string &results)
{
    struct stat st;
    if (stat(results.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return "";
    size_t base = results.rfind('/');
    base = base == std::string::npos ? 0 : base + 1;
    size_t dot = results.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot != std::string::npos && dot > base) {
        std::string png = results.substr(0, dot) + ".png";
        if (free_for_image(png, data, results))
            return png;
    }
    std::string png = results + ".png";
    for (int n = 1; !free_for_image(png, data, results); n++)
        png = results + "." + std::to_string(n) + ".png";
    return png;
}

#include "driver/image_name.h"

#include <sys/stat.h>

static bool same_file(const std::string &a, const char *b)
{
    struct stat sa, sb;
    if (a == b)
        return true;
    return stat(a.c_str(), &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string ImagePath(const char *file1, const char *file2)
{
    struct stat st;
    if (stat(file2, &st) != 0 || !S_ISREG(st.st_mode))
        return "";
    std::string name = file2;
    size_t base = name.rfind('/');
    base = base == std::string::npos ? 0 : base + 1;
    size_t dot = name.rfind('.');
    // A leading dot names a hidden file, not an extension.
    std::string png = dot != std::string::npos && dot > base ? name.substr(0, dot) + ".png" : name + ".png";
    if (same_file(png, file1) || same_file(png, file2))
        png = name + ".png";
    return png;
}

/*
 * Writes the results under a temporary name and renames them once complete, and derives the name
 * of the screen image. OpenResults decides between a temporary file and direct writing to a device
 * or pipe; an empty tmp records the second case, and CloseResults acts on it. The header and
 * tables go to Anal between these two calls. ImagePath looks at the results file on disk, so it
 * has to run after CloseResults has put the file in place.
 */
#include "driver/results.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

static std::string describe(const std::string &path, const char *what)
{
    return "results file '" + path + "': " + what;
}

bool OpenResults(const char *path, Results *r, std::string *err)
{
    r->path = path;
    // Write through a symbolic link to the file it names, as opening it would.
    struct stat st;
    // Without the resolved path, the rename in CloseResults would replace the link itself and
    // leave its target unchanged.
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path, resolved))
            r->path = resolved;
    }
    mode_t mode;
    if (stat(r->path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            *err = describe(path, "cannot be created: it is a directory");
            return false;
        }
        // A rename needs write permission on the folder only, so a read-only results file would be
        // replaced if it were not refused here.
        if (access(r->path.c_str(), W_OK) != 0) {
            *err = describe(path, "cannot be created: ") + std::strerror(errno);
            return false;
        }
        // A device or a pipe (/dev/stdout, say) is written directly.
        if (!S_ISREG(st.st_mode)) {
            // Here tmp stays empty, which tells CloseResults that there is nothing to sync, rename
            // or remove.
            r->Anal = std::fopen(r->path.c_str(), "w");
            if (!r->Anal)
                *err = describe(path, "cannot be created: ") + std::strerror(errno);
            return r->Anal != nullptr;
        }
        // Keeps the permission bits of the file to be replaced and drops its type bits.
        mode = st.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, hence the second call to put it back. A mask of
        // 022 gives mode 0644.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }

    // In the same folder as the final name, because rename cannot cross file systems. mkstemp
    // fills in the X's in place, so tmp then holds the real name.
    r->tmp = r->path + ".tmpXXXXXX";
    int fd = mkstemp(r->tmp.data());
    if (fd < 0) {
        *err = describe(path, "cannot be created: ") + std::strerror(errno);
        return false;
    }
    // mkstemp creates the file for its owner alone, so the intended mode is set explicitly.
    fchmod(fd, mode);
    r->Anal = fdopen(fd, "w");
    if (!r->Anal) {
        *err = describe(path, "cannot be created: ") + std::strerror(errno);
        // No stream owns the descriptor yet, so it is closed by hand. The message is formed first,
        // as close and unlink may change errno.
        close(fd);
        unlink(r->tmp.c_str());
        return false;
    }
    return true;
}

bool CloseResults(Results *r, std::string *err)
{
    // fsync only where the file is about to replace another one.
    bool ok = std::fflush(r->Anal) == 0 && !std::ferror(r->Anal) && (r->tmp.empty() || fsync(fileno(r->Anal)) == 0);
    // Saved because fclose may overwrite the errno of a failed flush or sync.
    int saved = errno;
    // fclose stands on the left of && so that the stream is closed even after an earlier failure.
    ok = std::fclose(r->Anal) == 0 && ok;
    if (!ok && saved)
        errno = saved;
    r->Anal = nullptr;
    if (r->tmp.empty()) {
        if (!ok)
            *err = describe(r->path, "could not be written: ") + std::strerror(errno);
        return ok;
    }
    // After a failed write the rename is skipped, so an earlier results file stays as it was.
    if (ok && std::rename(r->tmp.c_str(), r->path.c_str()) == 0)
        return true;
    *err = describe(r->path, "could not be written: ") + std::strerror(errno);
    unlink(r->tmp.c_str());
    return false;
}

void WriteHeader(FILE *Anal)
{
    std::fputs("Vortamel (Version 0.8)\n\n", Anal);
    std::fputs("--- a software for reconstruction of rate\nconstant distribution in complex decay data\n"
               "\n\nReleased May 22, 2006\nUlvasek Lab, Kestravia University\n\n\n", Anal);
    std::fputs("Method: rate constant distributions by the phase function method.\n"
               "Please cite the journal publication of the method when you\n"
               "publish results obtained with this program.\n\n", Anal);
    std::fputs("=======Probability Distribution=======\n", Anal);
    // The titles follow the order of the five values that DistributionTable prints in a row.
    std::fputs("k\t\tF(k)\t\t+/-F(k)\t\t+/-lnk\t\tdF(k)/dlnk\n", Anal);
}

static bool same_file(const std::string &a, const char *b)
{
    struct stat sa, sb;
    if (a == b)
        return true;
    // Device and inode together identify a file, so other spellings, links and hard links are
    // recognised. A name that cannot be examined counts as different.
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
    // A dot in a folder name is no extension either: "out.d/run" gives "out.d/run.png".
    size_t dot = name.rfind('.');
    // A leading dot names a hidden file, not an extension.
    std::string png = dot != std::string::npos && dot > base ? name.substr(0, dot) + ".png" : name + ".png";
    // With data "run.png" and results "run.txt" the first choice would overwrite the data, so the
    // image becomes "run.txt.png".
    if (same_file(png, file1) || same_file(png, file2))
        png = name + ".png";
    return png;
}

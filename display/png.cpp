// The screen as an indexed-colour PNG: 4 bits per pixel, the 16 colours as
// its palette. It is written to a temporary file beside the target and
// renamed over it only when complete, so that a failed write leaves no
// broken image behind.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "display/graphics.h"
#include "display/window.h"

namespace {

struct Sink {
    FILE *f;
    int err;              // errno of the first failed write
    char message[128];    // libpng's complaint, when it has one
};

void write_data(png_structp png, png_bytep data, png_size_t n)
{
    Sink *s = (Sink *)png_get_io_ptr(png);
    if (std::fwrite(data, 1, n, s->f) != n) {
        s->err = errno ? errno : EIO;
        png_error(png, "write failed");
    }
}

void flush_data(png_structp png)
{
    Sink *s = (Sink *)png_get_io_ptr(png);
    if (std::fflush(s->f) != 0) {
        s->err = errno ? errno : EIO;
        png_error(png, "write failed");
    }
}

void on_error(png_structp png, png_const_charp message)
{
    Sink *s = (Sink *)png_get_error_ptr(png);
    std::snprintf(s->message, sizeof s->message, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Writes the screen to s->f; 0 on success, else an errno value.
int write_png(Sink *s)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, s, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return ENOMEM;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return s->err ? s->err : EIO;
    }
    png_set_write_fn(png, s, write_data, flush_data);
    png_set_IHDR(png, info, SCREEN_W, SCREEN_H, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; i++)
        palette[i] = {graph_palette[i][0], graph_palette[i][1], graph_palette[i][2]};
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    png_set_packing(png);   // rows are handed over one byte per pixel
    for (int y = 0; y < SCREEN_H; y++)
        png_write_row(png, graph_screen[y]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 0;
}

} // namespace

bool graph_savepng(const char *path, std::string *why)
{
    std::string tmp = std::string(path) + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) {
        if (why)
            *why = std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; give it the usual permissions.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    Sink s = {fdopen(fd, "wb"), 0, ""};
    int err = s.f ? write_png(&s) : errno;
    if (!s.f)
        close(fd);
    else if (std::fclose(s.f) != 0 && err == 0)
        err = errno ? errno : EIO;
    if (err == 0 && std::rename(tmp.c_str(), path) != 0)
        err = errno;
    if (err != 0) {
        std::remove(tmp.c_str());
        if (why)
            *why = s.message[0] && !s.err ? s.message : std::strerror(err);
        return false;
    }
    return true;
}

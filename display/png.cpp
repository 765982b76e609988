// The screen as an indexed-colour PNG: 4 bits per pixel, the 16 colours as
// its palette, encoded in memory and written through an OutputFile, so that
// a failed write leaves no broken image behind.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <string>

#include "display/graphics.h"
#include "display/window.h"
#include "io/output_file.h"

namespace {

struct Sink {
    std::string bytes;
    char message[128];    // libpng's complaint, when it has one
};

void write_data(png_structp png, png_bytep data, png_size_t n)
{
    Sink *s = (Sink *)png_get_io_ptr(png);
    s->bytes.append((const char *)data, n);
}

void flush_data(png_structp) {}

void on_error(png_structp png, png_const_charp message)
{
    Sink *s = (Sink *)png_get_error_ptr(png);
    std::snprintf(s->message, sizeof s->message, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// The screen encoded into s->bytes; false with libpng's message on failure.
bool encode(Sink *s)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, s, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(s->message, sizeof s->message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, s, write_data, flush_data);
    // Flat colours in long runs: zlib's fastest level packs them nearly as
    // well as its default, in half the time.
    png_set_compression_level(png, 1);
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
    return true;
}

} // namespace

bool graph_savepng(const char *path, std::string *why)
{
    Sink s;
    s.message[0] = 0;
    if (!encode(&s)) {
        *why = s.message;
        return false;
    }
    vortamel::OutputFile out;
    if (!out.open(path, why))
        return false;
    out.write(s.bytes);
    return out.commit(why);
}

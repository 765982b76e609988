// The screen as an indexed-colour PNG: 4 bits per pixel, the 16 colours as
// its palette, encoded in memory and written through an OutputFile, so that
// a failed write leaves no broken image behind.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "display/graphics.h"
#include "display/window.h"
#include "io/output_file.h"
#include "vortamel/version.h"

namespace {

// The image's Software mark, "Vortamel VERSION screen image". The mark of
// any version is this program's: an image that an earlier version wrote is
// replaced too.
constexpr std::string_view MARK_BEGIN = "Vortamel ", MARK_END = " screen image";
const std::string MARK = std::string(MARK_BEGIN) + VORTAMEL_VERSION + std::string(MARK_END);

bool is_mark(std::string_view text)
{
    return text.size() > MARK_BEGIN.size() + MARK_END.size() && text.starts_with(MARK_BEGIN)
           && text.ends_with(MARK_END);
}

struct Sink {
    std::string bytes;
    char message[128];   // libpng's complaint, when it has one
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
    // The mark by which a later run knows the file as its own screen image.
    png_text mark = {};
    mark.compression = PNG_TEXT_COMPRESSION_NONE;
    mark.key = (png_charp) "Software";
    mark.text = (png_charp)MARK.c_str();
    png_set_text(png, info, &mark, 1);
    png_write_info(png, info);
    png_set_packing(png);   // rows are handed over one byte per pixel
    for (int y = 0; y < SCREEN_H; y++)
        png_write_row(png, graph_screen()[y]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Reading a file that may be anything: libpng's complaints end the reading.
void on_read_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

}   // namespace

namespace {

// Whether the PNG after its signature, read through `png`, carries the mark
// in a text chunk before its image data.
bool marked(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    png_textp text;
    int n = 0;
    png_get_text(png, info, &text, &n);
    for (int i = 0; i < n; i++)
        if (std::strcmp(text[i].key, "Software") == 0 && text[i].text && is_mark(text[i].text))
            return true;
    return false;
}

// Bytes in memory as libpng reads them; running out of them ends the reading.
void read_head(png_structp png, png_bytep data, png_size_t n)
{
    std::string_view *rest = (std::string_view *)png_get_io_ptr(png);
    if (rest->size() < n)
        png_error(png, "the image goes on past the bytes at hand");
    std::memcpy(data, rest->data(), n);
    rest->remove_prefix(n);
}

}   // namespace

bool graph_is_screen_image(const char *path)
{
    // Only a regular file can be one; a FIFO must not hold the run up.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    FILE *f = fdopen(fd, "rb");
    if (!f) {
        close(fd);
        return false;
    }
    unsigned char signature[8];
    bool ours = false;
    if (std::fread(signature, 1, 8, f) == 8 && png_sig_cmp(signature, 0, 8) == 0) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_read_error, on_warning);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        if (info)
            png_init_io(png, f);
        ours = info && marked(png, info);
        png_destroy_read_struct(&png, &info, nullptr);
    }
    std::fclose(f);
    return ours;
}

bool graph_is_screen_image_head(std::string_view head)
{
    if (head.size() < 8 || png_sig_cmp((png_const_bytep)head.data(), 0, 8) != 0)
        return false;
    std::string_view rest = head.substr(8);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_read_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info)
        png_set_read_fn(png, &rest, read_head);
    const bool ours = info && marked(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    return ours;
}

bool graph_savepng(const char *path, std::string *why, vortamel::OutputName name)
{
    Sink s;
    s.message[0] = 0;
    if (!encode(&s)) {
        *why = s.message;
        return false;
    }
    vortamel::OutputFile out;
    if (!out.open(path, why, name))
        return false;
    out.write(s.bytes);
    return out.commit(why);
}

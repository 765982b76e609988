// A small PNG carrying one text chunk, as another program or another
// version of this one would write it: for the checks of which images are the
// program's own.
#pragma once

#include <png.h>

#include <string>

// A 1 x 1 grey PNG with the text chunk key=text.
inline std::string MarkedPng(const char *key, const char *text)
{
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return "";
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string *>(png_get_io_ptr(p))->append((const char *)data, n);
        },
        [](png_structp) {});
    png_set_IHDR(png, info, 1, 1, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_text chunk = {};
    chunk.compression = PNG_TEXT_COMPRESSION_NONE;
    chunk.key = (png_charp)key;
    chunk.text = (png_charp)text;
    png_set_text(png, info, &chunk, 1);
    png_write_info(png, info);
    png_byte row[1] = {128};
    png_write_row(png, row);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

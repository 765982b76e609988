/*
 * Makes text fit for a message by cutting what is too long and passing the kept bytes through one
 * escaping helper.
 */
#include "io/messages.h"

#include <cstdio>
#include <new>

namespace vortamel {

namespace {

void append_escaped(std::string *out, std::string_view text)
{
    // Unsigned, so that UTF-8 bytes from 0x80 up don't compare as negative and get escaped.
    for (unsigned char ch : text) {
        if (ch < 0x20 || ch == 0x7f) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", ch);
            *out += esc;
        } else {
            *out += (char)ch;
        }
    }
}

bool inside_character(std::string_view text, size_t i)
{
    return i > 0 && i < text.size() && ((unsigned char)text[i] & 0xc0) == 0x80;
}

}   // namespace

// Lengths count bytes before escaping: 200 keeps 100, three dots and 97. A cut needs `most` of at
// least 5.
std::string Shown(std::string_view text, size_t most)
{
    std::string out;
    if (text.size() <= most) {
        append_escaped(&out, text);
        return out;
    }
    // Cuts move off the middle of a UTF-8 sequence, toward the dots.
    size_t head = most / 2, tail = text.size() - (most - most / 2 - 3);
    while (inside_character(text, head))
        head--;
    while (inside_character(text, tail))
        tail++;
    append_escaped(&out, text.substr(0, head));
    out += "...";
    append_escaped(&out, text.substr(tail));
    return out;
}

std::string ShownEntry(std::string_view word)
{
    const size_t most = 40;
    std::string s;
    size_t i;
    // Length is tested before each byte, so an escape added at 39 ends at 43.
    for (i = 0; i < word.size() && s.size() < most; i++)
        append_escaped(&s, word.substr(i, 1));
    if (i < word.size())
        s += "...";
    return s;
}

std::string Failure(const std::exception &e)
{
    // The what() of bad_alloc varies by library, hence the fixed text.
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return "out of memory";
    return Shown(e.what());
}

}   // namespace vortamel

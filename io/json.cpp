#include "io/json.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace vortamel {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";   // U+FFFD

void Misuse(const char *what) { throw std::logic_error(std::string("JsonWriter: ") + what); }

// Whether `text` reads back to f as a float and also as a double rounded to
// float, the way a reader that has only doubles takes it.
bool ReadsBackAs(std::string_view text, float f)
{
    float g;
    double d;
    const char *end = text.data() + text.size();
    return std::from_chars(text.data(), end, g).ptr == end && g == f && std::from_chars(text.data(), end, d).ptr == end
           && (float)d == f;
}

}   // namespace

void JsonWriter::newline(size_t depth)
{
    out_ += '\n';
    out_.append(2 * depth, ' ');
}

// Check everything first: a misuse throws with the text unchanged.
void JsonWriter::before_value(bool container)
{
    if (levels_.empty()) {
        if (done_)
            Misuse("a second top-level value");
        return;
    }
    Level &l = levels_.back();
    if (l.object) {
        if (!l.keyed)
            Misuse("a value in an object without a key");
        l.keyed = false;
        return;
    }
    if (container || l.lines) {
        if (!l.empty)
            out_ += ',';
        newline(levels_.size());
        l.lines = true;
    } else if (!l.empty) {
        out_ += ", ";
    }
    l.empty = false;
}

void JsonWriter::after_value()
{
    if (levels_.empty()) {
        done_ = true;
        out_ += '\n';
    }
}

JsonWriter &JsonWriter::begin_object()
{
    before_value(true);
    out_ += '{';
    levels_.push_back({true});
    return *this;
}

JsonWriter &JsonWriter::end_object()
{
    if (levels_.empty() || !levels_.back().object)
        Misuse("end_object without its begin_object");
    if (levels_.back().keyed)
        Misuse("end_object after a key without its value");
    bool empty = levels_.back().empty;
    levels_.pop_back();
    if (!empty)
        newline(levels_.size());
    out_ += '}';
    after_value();
    return *this;
}

JsonWriter &JsonWriter::begin_array()
{
    before_value(true);
    out_ += '[';
    levels_.push_back({false});
    return *this;
}

JsonWriter &JsonWriter::end_array()
{
    if (levels_.empty() || levels_.back().object)
        Misuse("end_array without its begin_array");
    bool lines = levels_.back().lines;
    levels_.pop_back();
    if (lines)
        newline(levels_.size());
    out_ += ']';
    after_value();
    return *this;
}

JsonWriter &JsonWriter::key(std::string_view k)
{
    if (levels_.empty() || !levels_.back().object)
        Misuse("a key outside an object");
    Level &l = levels_.back();
    if (l.keyed)
        Misuse("a key after a key");
    if (!l.empty)
        out_ += ',';
    newline(levels_.size());
    string(k);
    out_ += ": ";
    l.empty = false;
    l.keyed = true;
    return *this;
}

// RFC 8259: the quote, the backslash and the control characters escaped,
// the rest as it is, made valid UTF-8 first (ValidUtf8).
void JsonWriter::string(std::string_view s)
{
    static const char HEX[] = "0123456789abcdef";
    out_ += '"';
    for (char ch : ValidUtf8(s)) {
        const unsigned char c = (unsigned char)ch;
        switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\b': out_ += "\\b"; break;
        case '\f': out_ += "\\f"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default:
            if (c < 0x20) {
                out_ += "\\u00";
                out_ += HEX[c >> 4];
                out_ += HEX[c & 15];
            } else {
                out_ += ch;
            }
        }
    }
    out_ += '"';
}

JsonWriter &JsonWriter::value(std::string_view s)
{
    before_value(false);
    string(s);
    after_value();
    return *this;
}

JsonWriter &JsonWriter::value(const char *s)
{
    if (!s)
        return null();
    return value(std::string_view(s));
}

// std::to_chars without a precision gives the shortest text that reads back
// to the same value of the argument's own type.
template <class T>
JsonWriter &JsonWriter::number(T x)
{
    char buf[64];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, x);
    before_value(false);
    out_.append(buf, r.ptr);
    after_value();
    return *this;
}

// Shortest "-0" would be read by most JSON readers as the integer 0, which
// loses the sign: negative zero is written as a number with a fraction.
// A byte that does not belong to well-formed UTF-8 (a stray continuation
// byte, an overlong form, a surrogate, beyond U+10FFFF, a sequence cut
// short) would make the text invalid: each maximal ill-formed part becomes
// one U+FFFD, the practice Unicode recommends.
std::string ValidUtf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const unsigned char c = (unsigned char)s[i];
        if (c < 0x80) {
            out += (char)c;
            i++;
            continue;
        }
        // Table 3-7 of the Unicode standard: the length from the lead byte,
        // and a narrower range for the second byte after E0, ED, F0 and F4.
        size_t len;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            if (c == 0xF4)
                hi = 0x8F;
        } else {
            out += REPLACEMENT;
            i++;
            continue;
        }
        size_t j = i + 1;
        for (; j < i + len && j < n; j++) {
            const unsigned char d = (unsigned char)s[j];
            if (d < lo || d > hi)
                break;
            lo = 0x80;
            hi = 0xBF;
        }
        if (j == i + len)
            out.append(s.substr(i, len));
        else
            out += REPLACEMENT;
        i = j;
    }
    return out;
}

std::string NumberText(double d)
{
    if (d == 0 && std::signbit(d))
        return "-0.0";
    char buf[64];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, d).ptr);
}

// The shortest text of a float can lie so close to the midpoint between it
// and its neighbour that, read as a double first, it rounds to the
// neighbour (7.038531e-26, say): then the fewest digits that survive both
// readings. 9 digits nearly always do; the double's own text always does.
std::string NumberText(float f)
{
    if (!std::isfinite(f) || f == 0)
        return NumberText((double)f);
    char buf[64];
    char *const end = buf + sizeof buf;
    char *stop = std::to_chars(buf, end, f).ptr;
    for (int digits = 1; digits <= 9 && !ReadsBackAs(std::string_view(buf, stop - buf), f); digits++)
        stop = std::to_chars(buf, end, f, std::chars_format::general, digits).ptr;
    if (!ReadsBackAs(std::string_view(buf, stop - buf), f))
        stop = std::to_chars(buf, end, (double)f).ptr;
    return std::string(buf, stop);
}

JsonWriter &JsonWriter::value(double d)
{
    if (!std::isfinite(d))
        return null();
    before_value(false);
    out_ += NumberText(d);
    after_value();
    return *this;
}

JsonWriter &JsonWriter::value(float f)
{
    if (!std::isfinite(f))
        return null();
    before_value(false);
    out_ += NumberText(f);
    after_value();
    return *this;
}

JsonWriter &JsonWriter::value(int i) { return number(i); }
JsonWriter &JsonWriter::value(long i) { return number(i); }
JsonWriter &JsonWriter::value(long long i) { return number(i); }
JsonWriter &JsonWriter::value(unsigned i) { return number(i); }
JsonWriter &JsonWriter::value(unsigned long i) { return number(i); }
JsonWriter &JsonWriter::value(unsigned long long i) { return number(i); }

JsonWriter &JsonWriter::value(bool b)
{
    before_value(false);
    out_ += b ? "true" : "false";
    after_value();
    return *this;
}

JsonWriter &JsonWriter::null()
{
    before_value(false);
    out_ += "null";
    after_value();
    return *this;
}

}   // namespace vortamel

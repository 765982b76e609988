// A streaming JSON writer whose numbers read back exactly: a double as the
// shortest text that reads back to the same double, a float as the shortest
// that reads back to the same float, whether it is read as a float or as a
// double then rounded to float (as readers with doubles alone do). General
// JSON libraries print a float through double (0.1f as 0.10000000149011612)
// or round to fewer digits, and a reader of the analysis must get the very
// numbers it computed.
#pragma once

#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vortamel {

// A number as the writer puts it: the shortest text that reads back to the
// same value (a float also when read as a double and then rounded to
// float), negative zero as -0.0. For CSV and other text that readers parse
// as JSON readers do.
std::string NumberText(double d);
std::string NumberText(float f);

// `s` as valid UTF-8: each maximal ill-formed part (Unicode's definition)
// replaced by one U+FFFD, the rest as it is. For every text the writer's
// strings and the CSV cells hold.
std::string ValidUtf8(std::string_view s);

// Writes one JSON value (usually an object) into a string. Commas are the
// writer's: call key() before each member of an object and value() (or
// begin_...) for each value. Objects put each member on its own line,
// indented by two spaces per level; the elements of an array share its
// line until one of them is an object or an array: from there on each
// element has a line of its own. NaN and infinities are written as null
// (JSON has no such numbers), negative zero as -0.0 (readers take -0 for the
// integer 0), strings are escaped as RFC 8259 asks and invalid UTF-8 bytes
// become U+FFFD, so the text is always valid JSON.
// Misuse (a value in an object without its key, a key outside an object,
// an end that does not match, a second top-level value) throws
// std::logic_error and leaves the text as it was.
class JsonWriter {
public:
    JsonWriter &begin_object();
    JsonWriter &end_object();
    JsonWriter &begin_array();
    JsonWriter &end_array();

    JsonWriter &key(std::string_view k);   // inside an object, before its value

    JsonWriter &value(std::string_view s);
    JsonWriter &value(const char *s);   // a null pointer is written as null
    JsonWriter &value(double d);
    JsonWriter &value(float f);
    JsonWriter &value(int i);
    JsonWriter &value(long i);
    JsonWriter &value(long long i);
    JsonWriter &value(unsigned i);
    JsonWriter &value(unsigned long i);
    JsonWriter &value(unsigned long long i);
    JsonWriter &value(bool b);
    JsonWriter &null();

    // An array of numbers (or of bools), on one line.
    template <class T>
    requires std::is_arithmetic_v<T> JsonWriter &array(std::span<const T> values)
    {
        begin_array();
        for (T v : values)
            value(v);
        return end_array();
    }
    template <std::ranges::contiguous_range R>
    requires std::is_arithmetic_v<std::ranges::range_value_t<R>> JsonWriter &array(const R &values)
    {
        return array(std::span<const std::ranges::range_value_t<R>>(values));
    }

    // The text so far; it ends with a newline once the top-level value is complete.
    const std::string &text() const { return out_; }
    bool complete() const { return done_; }

private:
    struct Level {
        bool object;
        bool empty = true;    // no member or element yet
        bool lines = false;   // an array whose elements have gone onto lines of their own
        bool keyed = false;   // an object whose key awaits its value
    };

    void before_value(bool container);
    void after_value();
    void newline(size_t depth);
    void string(std::string_view s);
    template <class T>
    JsonWriter &number(T x);

    std::string out_;
    std::vector<Level> levels_;
    bool done_ = false;
};

}   // namespace vortamel

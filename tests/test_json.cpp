// The JSON writer: its numbers read back to the same bits, its strings to the
// same text, and its documents are valid JSON as an independent parser reads
// them.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "io/json.h"

using vortamel::JsonWriter;
using nlohmann::json;

namespace {

// The text of one number written alone, without the final newline.
template <class T>
std::string Text(T x)
{
    JsonWriter w;
    w.value(x);
    std::string t = w.text();
    EXPECT_EQ(t.back(), '\n');
    t.pop_back();
    return t;
}

json Parse(const JsonWriter &w) { return json::parse(w.text()); }

TEST(JsonNumbers, FloatsReadBackToTheSameBits)
{
    const float floats[] = {
        0.1f,
        1.0f / 3,
        2.0f / 3,
        1.0f,
        -1.5f,
        100.0f,
        16777216.0f,
        16777217.0f,   // not a float: rounds to 2^24
        FLT_MAX,
        -FLT_MAX,
        FLT_MIN,
        FLT_EPSILON,
        FLT_MIN / 2,
        FLT_MIN / 3,                     // denormals
        1e-45f,                          // the smallest denormal, 2^-149
        std::nextafter(FLT_MIN, 0.0f),   // the largest denormal
        std::nextafter(1.0f, 2.0f),
        std::nextafter(1.0f, 0.0f),
        5e-05f,
        0.037f,
        0.025f,
        1.2927753f,
        // Its shortest text, 7.038531e-26, lies so near the midpoint to the
        // next float that as a double it rounds to that neighbour.
        std::bit_cast<float>(0x15ae43fdu),
        std::bit_cast<float>(0x95ae43fdu),
    };
    for (float f : floats) {
        std::string t = Text(f);
        json j = json::parse(t);
        ASSERT_TRUE(j.is_number()) << t;
        float via_double = (float)j.get<double>();
        float direct = std::strtof(t.c_str(), nullptr);
        EXPECT_EQ(std::bit_cast<uint32_t>(via_double), std::bit_cast<uint32_t>(f)) << t;
        EXPECT_EQ(std::bit_cast<uint32_t>(direct), std::bit_cast<uint32_t>(f)) << t;
    }
}

TEST(JsonNumbers, DoublesReadBackToTheSameBits)
{
    const double doubles[] = {
        0.1,
        1.0 / 3,
        2.0 / 3,
        1.0,
        -2.5,
        0.1f,   // 0.1f as a double keeps all its digits
        16777217.0,
        9007199254740992.0,
        9007199254740993.0,   // 2^53 + 1: rounds to 2^53
        9007199254740994.0,
        1e22,
        1e23,
        123456789012345680000.0,
        DBL_MAX,
        -DBL_MAX,
        DBL_MIN,
        DBL_EPSILON,
        DBL_MIN / 2,
        5e-324,   // denormals, the smallest 2^-1074
        std::nextafter(DBL_MIN, 0.0),
        std::nextafter(1.0, 2.0),
        std::nextafter(1.0, 0.0),
        3.141592653589793,
        0.881373587019543,
        0.43890014766081986,
    };
    for (double d : doubles) {
        std::string t = Text(d);
        json j = json::parse(t);
        ASSERT_TRUE(j.is_number()) << t;
        EXPECT_EQ(std::bit_cast<uint64_t>(j.get<double>()), std::bit_cast<uint64_t>(d)) << t;
        EXPECT_EQ(std::bit_cast<uint64_t>(std::strtod(t.c_str(), nullptr)), std::bit_cast<uint64_t>(d)) << t;
    }
}

TEST(JsonNumbers, ShortestTexts)
{
    // The shortest decimal that reads back. 0.1f = 0.100000001490116...
    // 1/3 as a float is 0.33333334327, halfway to its neighbours lie
    // 0.33333332837 and 0.33333335817: no 7-digit decimal between, 0.33333334
    // the nearest 8-digit one. 2^24 = 16777216 is an integer; 2^-149 =
    // 1.4013e-45 reads back from anything in (0.70e-45, 2.10e-45), 1e-45
    // the nearest single digit. FLT_MAX = 3.40282347e38, its half-ulp
    // bounds 3.40282337e38 and 3.40282357e38: 3.402823e38 and 3.402824e38
    // fall outside, 3.4028235e38 inside. The double of 0.1f needs its 17 digits.
    EXPECT_EQ(Text(0.1f), "0.1");
    EXPECT_EQ(Text(1.0f / 3), "0.33333334");
    EXPECT_EQ(Text(16777216.0f), "16777216");
    EXPECT_EQ(Text(1e-45f), "1e-45");
    EXPECT_EQ(Text(FLT_MAX), "3.4028235e+38");
    EXPECT_EQ(Text(0.1), "0.1");
    EXPECT_EQ(Text((double)0.1f), "0.10000000149011612");
    EXPECT_EQ(Text(5e-324), "5e-324");
    // Integers are plain.
    EXPECT_EQ(Text(-42), "-42");
    EXPECT_EQ(Text(std::numeric_limits<long long>::min()), "-9223372036854775808");
    EXPECT_EQ(Text(std::numeric_limits<unsigned long long>::max()), "18446744073709551615");
}

TEST(JsonNumbers, SignedZerosKeepTheirSign)
{
    // "-0" is the integer zero to most readers: negative zero carries a fraction.
    for (std::string t : {Text(-0.0), Text(-0.0f)}) {
        json j = json::parse(t);
        EXPECT_TRUE(j.is_number_float()) << t;
        EXPECT_TRUE(std::signbit(j.get<double>())) << t;
    }
    for (std::string t : {Text(0.0), Text(0.0f)}) {
        EXPECT_EQ(json::parse(t).get<double>(), 0.0);
        EXPECT_FALSE(std::signbit(json::parse(t).get<double>())) << t;
    }
}

TEST(JsonNumbers, NotANumberAndInfinitiesAreNull)
{
    JsonWriter w;
    w.begin_array();
    w.value(std::numeric_limits<double>::quiet_NaN()).value(std::numeric_limits<double>::infinity());
    w.value(-std::numeric_limits<double>::infinity()).value(std::numeric_limits<float>::quiet_NaN());
    w.value(std::numeric_limits<float>::infinity()).value(-std::numeric_limits<float>::infinity());
    w.end_array();
    json j = Parse(w);
    ASSERT_EQ(j.size(), 6u);
    for (const json &e : j)
        EXPECT_TRUE(e.is_null());
    // And in a numeric array.
    const float a[] = {1.5f, NAN, -INFINITY};
    JsonWriter v;
    v.array(std::span<const float>(a));
    EXPECT_EQ(Parse(v), json::parse("[1.5, null, null]"));
}

struct StringCase {
    const char *what;
    std::string in;    // bytes given to the writer
    std::string out;   // the string the parser must read back (UTF-8)
};

TEST(JsonStrings, EscapedAndReadBack)
{
    const std::string R = "\xEF\xBF\xBD";   // U+FFFD
    std::string controls;
    for (int c = 0; c < 0x20; c++)
        controls += (char)c;
    const StringCase cases[] = {
        {"plain", "k = 0.01", "k = 0.01"},
        {"empty", "", ""},
        {"quote and backslash", "say \"hi\" \\ C:\\dir\\", "say \"hi\" \\ C:\\dir\\"},
        {"all control characters", controls, controls},
        {"NUL inside", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"DEL is not a control character in JSON", "\x7f", "\x7f"},
        {"slash", "a/b", "a/b"},
        {"UTF-8 of every length", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",
         "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},
        {"U+0080, U+07FF, U+0800, U+FFFF", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF",
         "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        // Each maximal ill-formed part becomes one U+FFFD.
        {"stray continuation bytes",
         "a\x80\xBF"
         "b",
         "a" + R + R + "b"},
        {"lead bytes that never start UTF-8", "\xC0\xC1\xF5\xFF", R + R + R + R},
        {"overlong 2 bytes", "\xC0\xAF", R + R},
        {"overlong 3 bytes", "\xE0\x80\xAF", R + R + R},
        {"surrogate", "\xED\xA0\x80", R + R + R},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"cut short, then ASCII",
         "\xE2\x82"
         "x",
         R + "x"},
        {"cut short at the end", "ok\xF0\x9F\x98", "ok" + R},
        {"lead byte after a lead byte", "\xE2\xE2\x82\xAC", R + "\xE2\x82\xAC"},
        {"Latin-1 text", "caf\xE9 na\xEFve", "caf" + R + " na" + R + "ve"},
    };
    for (const StringCase &c : cases) {
        JsonWriter w;
        w.begin_object().key(c.in).value(c.in).end_object();
        json j;
        ASSERT_NO_THROW(j = Parse(w)) << c.what << ": " << w.text();
        ASSERT_EQ(j.size(), 1u) << c.what;
        EXPECT_EQ(j.begin().key(), c.out) << c.what;
        EXPECT_EQ(j.begin().value().get<std::string>(), c.out) << c.what;
        // Nothing below U+0020 is left raw in the text.
        for (char ch : w.text()) {
            if ((unsigned char)ch < 0x20) {
                EXPECT_EQ(ch, '\n') << c.what;
            }
        }
    }
}

TEST(JsonStrings, ShortFormsOfTheCommonControls)
{
    JsonWriter w;
    w.value(std::string_view("\"\\\b\f\n\r\t\x01\x1f"));
    EXPECT_EQ(w.text(), "\"\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001f\"\n");
}

TEST(JsonDocument, NestingCommasAndLayout)
{
    const double rates[] = {0.01, 0.02};
    std::vector<float> F = {0.0f, 0.5f, 1.0f};
    JsonWriter w;
    w.begin_object();
    w.key("name").value("single exp");
    w.key("total").value(10000);
    w.key("ok").value(true);
    w.key("none").null();
    w.key("rates").array(std::span<const double>(rates));
    w.key("F").array(F);
    w.key("empty object").begin_object().end_object();
    w.key("empty array").begin_array().end_array();
    w.key("rows").begin_array();
    for (int i = 0; i < 2; i++)
        w.begin_object().key("k").value(rates[i]).key("n").value(i).end_object();
    w.end_array();
    w.key("nested").begin_object().key("deeper").begin_object().key("x").value(false).end_object().end_object();
    w.end_object();
    ASSERT_TRUE(w.complete());

    json j = Parse(w);
    json expected = {
        {"name", "single exp"},
        {"total", 10000},
        {"ok", true},
        {"none", nullptr},
        {"rates", {0.01, 0.02}},
        {"F", {0.0, 0.5, 1.0}},
        {"empty object", json::object()},
        {"empty array", json::array()},
        {"rows", {{{"k", 0.01}, {"n", 0}}, {{"k", 0.02}, {"n", 1}}}},
        {"nested", {{"deeper", {{"x", false}}}}},
    };
    EXPECT_EQ(j, expected);

    // Members one a line, two spaces a level; numeric arrays on one line;
    // objects in an array each on lines of their own.
    EXPECT_EQ(w.text(),
              "{\n"
              "  \"name\": \"single exp\",\n"
              "  \"total\": 10000,\n"
              "  \"ok\": true,\n"
              "  \"none\": null,\n"
              "  \"rates\": [0.01, 0.02],\n"
              "  \"F\": [0, 0.5, 1],\n"
              "  \"empty object\": {},\n"
              "  \"empty array\": [],\n"
              "  \"rows\": [\n"
              "    {\n"
              "      \"k\": 0.01,\n"
              "      \"n\": 0\n"
              "    },\n"
              "    {\n"
              "      \"k\": 0.02,\n"
              "      \"n\": 1\n"
              "    }\n"
              "  ],\n"
              "  \"nested\": {\n"
              "    \"deeper\": {\n"
              "      \"x\": false\n"
              "    }\n"
              "  }\n"
              "}\n");
}

TEST(JsonDocument, ArraysMixingNumbersAndContainersStayValid)
{
    JsonWriter w;
    w.begin_array().value(1).value(2).begin_array().value(3).end_array().value(4);
    w.begin_object().end_object().value("s").end_array();
    EXPECT_EQ(Parse(w), json::parse("[1, 2, [3], 4, {}, \"s\"]"));
    // Numbers share the array's line until a container: from there on each
    // element has a line of its own.
    EXPECT_EQ(w.text(), "[1, 2,\n  [3],\n  4,\n  {},\n  \"s\"\n]\n");
    // A top-level scalar is a document too.
    JsonWriter s;
    s.value(2.5);
    EXPECT_TRUE(s.complete());
    EXPECT_EQ(Parse(s), json(2.5));
}

TEST(JsonDocument, MisuseThrowsAndLeavesTheText)
{
    struct Case {
        const char *what;
        void (*prefix)(JsonWriter &);
        void (*misuse)(JsonWriter &);
    };
    const Case cases[] = {
        {"value without key", [](JsonWriter &w) { w.begin_object().key("a").value(1); },
         [](JsonWriter &w) { w.value(2); }},
        {"key in an array", [](JsonWriter &w) { w.begin_array(); }, [](JsonWriter &w) { w.key("a"); }},
        {"key at top level", [](JsonWriter &) {}, [](JsonWriter &w) { w.key("a"); }},
        {"key after key", [](JsonWriter &w) { w.begin_object().key("a"); }, [](JsonWriter &w) { w.key("b"); }},
        {"end of an object after a key", [](JsonWriter &w) { w.begin_object().key("a"); },
         [](JsonWriter &w) { w.end_object(); }},
        {"end_array for an object", [](JsonWriter &w) { w.begin_object(); }, [](JsonWriter &w) { w.end_array(); }},
        {"end_object for an array", [](JsonWriter &w) { w.begin_array(); }, [](JsonWriter &w) { w.end_object(); }},
        {"end with nothing open", [](JsonWriter &) {}, [](JsonWriter &w) { w.end_object(); }},
        {"second top-level value", [](JsonWriter &w) { w.begin_object().end_object(); },
         [](JsonWriter &w) { w.value(1); }},
    };
    for (const Case &c : cases) {
        JsonWriter w;
        c.prefix(w);
        std::string before = w.text();
        EXPECT_THROW(c.misuse(w), std::logic_error) << c.what;
        EXPECT_EQ(w.text(), before) << c.what;
    }
}

}   // namespace

// Text from outside as messages show it: no control character reaches the
// terminal, long names keep their start and end, UTF-8 is never cut inside
// a character.
#include <gtest/gtest.h>

#include <string>

#include "io/messages.h"

using vortamel::Shown;

TEST(Shown, EscapesAndShortens)
{
    struct {
        std::string text, shown;
    } cases[] = {
        {"decay.txt", "decay.txt"},
        {"bad\x1b[31mname", "bad\\x1b[31mname"},
        {"tab\there\nnew\rline\x7f", "tab\\x09here\\x0anew\\x0dline\\x7f"},
        {"Messung \xc3\xa4\xc3\xb6.txt", "Messung \xc3\xa4\xc3\xb6.txt"},
        {std::string(200, 'a'), std::string(200, 'a')},
        {std::string(150, 'a') + std::string(150, 'b'), std::string(100, 'a') + "..." + std::string(97, 'b')},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Shown(c.text), c.shown);

    // Two-byte characters across the cut: each side keeps whole characters.
    std::string umlauts;
    for (int i = 0; i < 150; i++)
        umlauts += "\xc3\xa4";
    std::string s = Shown(umlauts);
    size_t dots = s.find("...");
    ASSERT_NE(dots, std::string::npos);
    EXPECT_EQ(dots % 2, 0u);
    EXPECT_EQ((s.size() - dots - 3) % 2, 0u);
    EXPECT_LE(s.size(), 200u);
    EXPECT_EQ(s.substr(0, 2), "\xc3\xa4");
}

// The text console: where cprintf's text lands on the screen, what reaches
// standard output, and the key wait at the end of piped input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "display/console.h"
#include "display/graphics.h"

namespace {

// Standard output of `f`, caught in a temporary file.
template <class F>
std::string captured(F f)
{
    // Text already waiting in stdio's buffer goes out first; otherwise it would end up in the
    // temporary file as if `f` had printed it.
    std::fflush(stdout);
    char path[] = "/tmp/test_console.XXXXXX";
    int fd = mkstemp(path);
    int saved = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    f();
    // Must come before descriptor 1 is put back, or what `f` left in the buffer would go to the
    // real output and be missing here.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string text;
    // The duplicated descriptors share one file offset, which the writes left at the end of the
    // text.
    lseek(fd, 0, SEEK_SET);
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        text.append(buf, (size_t)n);
    close(fd);
    unlink(path);
    return text;
}

// Standard input from a file holding `text`.
void stdin_from(const std::string &text)
{
    char path[] = "/tmp/test_console.XXXXXX";
    int fd = mkstemp(path);
    // A failed ASSERT returns from this helper only; the calling test runs on.
    ASSERT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
    close(fd);
    // Reopening also drops stdin's buffered input and its end-of-file flag, so successive calls in
    // one test don't affect each other.
    ASSERT_NE(std::freopen(path, "r", stdin), nullptr);
    unlink(path);
}

class Console : public ::testing::Test {
protected:
    void SetUp() override
    {
        graph_allow_window(false);
        int gd = 9, gm = 2;
        initgraph(&gd, &gm, "");
    }
};

// Ink box of the whole screen: left, top, right, bottom (right < 0 when blank).
struct Box {
    // Starts inside out, so the first inked pixel sets all four sides through min and max.
    int l = SCREEN_W, t = SCREEN_H, r = -1, b = -1;
};
Box ink()
{
    Box box;
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++)
            if (graph_pixel(x, y)) {
                box.l = std::min(box.l, x), box.r = std::max(box.r, x);
                box.t = std::min(box.t, y), box.b = std::max(box.b, y);
            }
    return box;
}

TEST_F(Console, TextLandsInTheCursorCellsOfEightBySixteenPixels)
{
    struct {
        int col, row;
        const char *text;
    } cases[] = {
        {1, 1, "H"},
        {54, 24, "Results written to output"},
        {80, 30, "W"},
        {3, 7, "I|I"},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.text);
        // ink() measures the whole screen, so each case needs the previous one's text gone.
        initgraph(nullptr, nullptr, "");
        gotoxy(c.col, c.row);
        captured([&] { cprintf("%s", c.text); });
        int n = (int)std::string(c.text).size();
        // Cells count from 1: column 54, row 24 gives x0 = 424, y0 = 368, and 25 characters may
        // ink up to x = 623.
        int x0 = (c.col - 1) * 8, y0 = (c.row - 1) * 16;
        Box b = ink();
        // A blank screen's inside-out box would pass all four bounds below.
        ASSERT_GE(b.r, 0);
        EXPECT_GE(b.l, x0);
        EXPECT_LE(b.r, x0 + 8 * n - 1);
        EXPECT_GE(b.t, y0);
        EXPECT_LE(b.b, y0 + 15);
        // Every letter inks its own cell, in white.
        for (int i = 0; i < n; i++) {
            if (c.text[i] == ' ')
                continue;
            int count = 0;
            for (int y = y0; y < y0 + 16; y++)
                for (int x = x0 + 8 * i; x < x0 + 8 * i + 8; x++)
                    if (int p = graph_pixel(x, y)) {
                        EXPECT_EQ(p, 15);
                        count++;
                    }
            EXPECT_GT(count, 4) << "cell " << i;
        }
    }
}

// The 8 x 16 pixels of the cell at (col, row).
std::vector<int> cell(int col, int row)
{
    std::vector<int> p;
    for (int y = (row - 1) * 16; y < row * 16; y++)
        for (int x = (col - 1) * 8; x < col * 8; x++)
            p.push_back(graph_pixel(x, y));
    return p;
}

TEST_F(Console, CursorAdvancesAndTextPastTheScreenIsCut)
{
    gotoxy(10, 5);
    captured([] {
        cprintf("A");
        cprintf("B");
    });
    // Copied now, because the screen is opened afresh before the second drawing.
    std::vector<int> a = cell(10, 5), b = cell(11, 5);
    // "AB" from two calls draws like "AB" from one, and the letters differ.
    initgraph(nullptr, nullptr, "");
    gotoxy(10, 5);
    captured([] { cprintf("AB"); });
    EXPECT_EQ(cell(10, 5), a);
    EXPECT_EQ(cell(11, 5), b);
    // Without this, two blank or identical cells would satisfy the comparisons above.
    EXPECT_NE(a, b);

    initgraph(nullptr, nullptr, "");
    // Row 31 lies below the screen and column 81 to its right; the single ink check covers both
    // attempts.
    gotoxy(79, 31);
    captured([] { cprintf("XYZ"); });
    gotoxy(81, 2);
    captured([] { cprintf("XYZ"); });
    EXPECT_LT(ink().r, 0) << "cells off the 80 x 30 screen draw nothing";
}

TEST_F(Console, TextGoesToStandardOutputWithANewLineForANewRow)
{
    std::string out = captured([] {
        gotoxy(54, 24);
        cprintf("Results written to %s", "output");
        gotoxy(54, 25);
        cprintf("Press a key to quit...");
        gotoxy(60, 25);
        cprintf("!");
    });
    // The move to column 60 stays on row 25, so "!" follows with neither a newline nor padding.
    EXPECT_EQ(out, "\nResults written to output\nPress a key to quit...!");

    // 5000 characters plus "|42" make 5003, more than one 4096-byte read in captured(). The row is
    // still 25, so no newline precedes them.
    std::string long_text(5000, 'x');
    int n = 0;
    out = captured([&] { n = cprintf("%s|%d", long_text.c_str(), 42); });
    EXPECT_EQ(n, 5003);
    EXPECT_EQ(out, long_text + "|42");
}

TEST_F(Console, GetchReadsOneCharacterOfPipedInputAndEndsAtItsEnd)
{
    stdin_from("");
    EXPECT_EQ(getch(), -1);
    stdin_from("q\n");
    EXPECT_EQ(getch(), 'q');
    EXPECT_EQ(getch(), '\n');
    EXPECT_EQ(getch(), -1);
    EXPECT_EQ(getch(), -1) << "and stays at the end";
}

TEST(ConsoleWithoutScreen, GetchReturnsAtOnceFromAnEmptyPipe)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // With no writer left, a read meets the end of input instead of blocking.
    close(fds[1]);
    int saved = dup(STDIN_FILENO);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    // An end-of-file flag from earlier reads belongs to the stream and survives the descriptor
    // swap.
    std::clearerr(stdin);
    EXPECT_EQ(getch(), -1);
    dup2(saved, STDIN_FILENO);
    close(saved);
    std::clearerr(stdin);
}

}   // namespace

// The drawing surface: its state rules, checked on the recorded calls, and the
// pixels of each operation, checked against the geometry they stand for.
#include <gtest/gtest.h>

#include <png.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "display/graphics.h"
#include "tests/marked_png.h"

namespace {

// Absolute positions of every pixel of colour c (any non-zero colour for -1).
std::vector<std::pair<int, int>> pixels(int c = -1)
{
    std::vector<std::pair<int, int>> p;
    // The scan goes row by row, so the list is ordered by y and then x. Tests that compare whole
    // lists with EXPECT_EQ rely on this one order.
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++)
            if (c < 0 ? graph_pixel(x, y) != 0 : graph_pixel(x, y) == c)
                p.push_back({x, y});
    return p;
}

// Base fixture: each test starts from a fresh initgraph with no window and gets its later drawing
// calls in `calls`. Tests then check either the recorded calls or the pixels read back through
// graph_pixel.
class Surface : public ::testing::Test {
protected:
    std::vector<GraphCall> calls;
    void SetUp() override
    {
        graph_allow_window(false);
        int gd = 9, gm = 2;
        initgraph(&gd, &gm, "");
        // Recording starts after initgraph, so `calls` is empty when a test body begins and counts
        // such as 7 or 4 include the test's own calls alone.
        graph_record(&calls);
    }
    // The surface holds a pointer to this fixture's vector, so it must be detached before the
    // fixture is destroyed.
    void TearDown() override { graph_record(nullptr); }
    // A fresh screen with a viewport, recorded from here on.
    void fresh(int l, int t, int r, int b)
    {
        // The viewport goes to the whole screen first because clearviewport clears just the
        // current one; otherwise pixels outside the previous viewport would survive into the next
        // check. Colour and fill style are not reset here and carry over.
        setviewport(0, 0, SCREEN_W - 1, SCREEN_H - 1, 1);
        clearviewport();
        setviewport(l, t, r, b, 1);
        // Drops the three set-up calls above, so calls[0] is the first call the test makes after
        // fresh().
        calls.clear();
    }
};

// Runs first in a fresh process: the calls must not crash before the surface
// exists, and initgraph then starts from a blank screen.
TEST(BeforeInitgraph, DrawingIsHarmlessAndInitgraphStartsBlank)
{
    // A refused viewport, then shapes reaching far past the screen: with no surface yet, each call
    // must return without touching memory that does not exist.
    setviewport(-5, 0, 700, 10, 1);
    setcolor(14);
    line(-100000, 3, 100000, 3);
    circle(320, 240, 1000);
    rectangle(0, 0, 639, 479);
    setfillstyle(1, 4);
    bar3d(600, 400, 900, 900, 50, 1);
    outtextxy(10, 10, "early");
    graph_allow_window(false);
    int gd = 9, gm = 2;
    initgraph(&gd, &gm, "");
    EXPECT_TRUE(pixels().empty());
}

TEST_F(Surface, InitgraphLeavesWholeScreenWhiteAndSolidWhiteFill)
{
    // Viewport, line colour and fill are all moved off their defaults first, so the checks below
    // can pass only if initgraph itself puts them back.
    setviewport(100, 100, 200, 200, 1);
    setcolor(3);
    setfillstyle(1, 4);
    line(0, 0, 10, 0);
    int gd = 9, gm = 2;
    initgraph(&gd, &gm, "");
    EXPECT_TRUE(pixels().empty()) << "initgraph clears the screen";
    line(0, 0, 639, 479);
    bar3d(300, 10, 310, 20, 0, 0);
    // Four set-up calls, initgraph, the line and the bar make seven, which puts initgraph at index
    // 4 and the line after it at index 5.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[4].op, GraphCall::INITGRAPH);
    EXPECT_EQ(calls[4].arg[0], 9);
    EXPECT_EQ(calls[4].arg[1], 2);
    const GraphCall &after = calls[5];
    EXPECT_EQ(after.colour, 15);
    EXPECT_EQ(std::vector<int>(after.vp, after.vp + 4), (std::vector<int>{0, 0, 639, 479}));
    EXPECT_EQ(graph_pixel(0, 0), 15);
    EXPECT_EQ(graph_pixel(639, 479), 15);
    // The bar's outline runs along x 300 and 310 and y 10 and 20, so (305, 15) lies inside and
    // shows the fill, not the line colour.
    EXPECT_EQ(graph_pixel(305, 15), 15) << "solid fill in colour 15";
}

// The text state initgraph leaves (font 0 at size 1, user scale 1:1) draws
// exactly as the same state set by hand.
TEST_F(Surface, InitgraphResetsTheTextState)
{
    // Spoils the text state, calls initgraph, then draws with either the state it left or the same
    // state set by hand. Since initgraph also clears the screen, the returned pixels belong to
    // this one text.
    auto text = [](bool by_hand, int font, int size) {
        setusercharsize(3, 1, 5, 2);
        settextstyle(4, 0, 7);
        int gd = 9, gm = 2;
        initgraph(&gd, &gm, "");
        if (by_hand)
            setusercharsize(1, 1, 1, 1);
        // Font 0 without by_hand skips this call, so the font and size come from initgraph alone.
        // Font 2 is selected in both runs, which leaves the user scale as their one difference.
        if (by_hand || font != 0)
            settextstyle(font, 0, size);
        outtextxy(100, 100, "Vq8");
        return pixels();
    };
    auto plain = text(false, 0, 1);
    // Guards the comparison below: two blank screens would be equal too.
    EXPECT_FALSE(plain.empty());
    EXPECT_EQ(plain, text(true, 0, 1));
    EXPECT_EQ(text(false, 2, 0), text(true, 2, 0)) << "user scale back to 1:1";
}

TEST_F(Surface, CallsAreRecordedWithTheirStateAtCallTime)
{
    fresh(400, 10, 630, 470);
    setcolor(4);
    line(1, 2, 3, 4);
    setcolor(23);
    outtextxy(25, 95, "Released 2006");
    graph_record(nullptr);
    line(0, 0, 5, 5);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].op, GraphCall::SETCOLOR);
    // The state is taken before the call acts: setcolor(4) is recorded with the old colour 15, and
    // 4 first shows on the line after it.
    EXPECT_EQ(calls[0].colour, 15);
    EXPECT_EQ(calls[1].op, GraphCall::LINE);
    // Arguments are kept as passed, relative to the viewport, and the two slots a line does not
    // use are zero. The viewport itself is recorded in screen coordinates.
    EXPECT_EQ(std::vector<int>(calls[1].arg, calls[1].arg + 6), (std::vector<int>{1, 2, 3, 4, 0, 0}));
    EXPECT_EQ(calls[1].colour, 4);
    EXPECT_EQ(std::vector<int>(calls[1].vp, calls[1].vp + 4), (std::vector<int>{400, 10, 630, 470}));
    EXPECT_EQ(calls[3].op, GraphCall::OUTTEXTXY);
    EXPECT_EQ(calls[3].text, "Released 2006");
    EXPECT_EQ(calls[3].colour, 23) << "colours above 15 are kept as given";
}

TEST_F(Surface, BadViewportIsRefusedAndTheOldOneStays)
{
    // The first four cases go one pixel past one screen edge each; the last two have left beyond
    // right and top beyond bottom by one.
    struct {
        int l, t, r, b;
    } bad[] = {
        {-1, 0, 100, 100}, {0, -1, 100, 100}, {0, 0, 640, 100}, {0, 0, 100, 480}, {50, 0, 49, 100}, {0, 50, 100, 49},
    };
    for (auto v : bad) {
        SCOPED_TRACE(std::to_string(v.l) + "," + std::to_string(v.t) + "," + std::to_string(v.r) + ","
                     + std::to_string(v.b));
        fresh(10, 20, 30, 40);
        setviewport(v.l, v.t, v.r, v.b, 1);
        // A line of one point marks the origin of whichever viewport is in force: pixel (10, 20)
        // shows that the old one stayed.
        line(0, 0, 0, 0);
        // The refused setviewport is recorded all the same, so there are two calls, the second
        // being the line.
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].op, GraphCall::SETVIEWPORT);
        EXPECT_EQ(std::vector<int>(calls[1].vp, calls[1].vp + 4), (std::vector<int>{10, 20, 30, 40}));
        EXPECT_EQ(pixels(), (std::vector<std::pair<int, int>>{{10, 20}}));
    }
    fresh(0, 0, 639, 479);   // the largest and the smallest viewports are fine
    setviewport(639, 479, 639, 479, 1);
    line(0, 0, 0, 0);
    EXPECT_EQ(pixels(), (std::vector<std::pair<int, int>>{{639, 479}}));
}

TEST_F(Surface, CoordinatesAreViewportRelativeAndClippedAtItsEdgesInclusive)
{
    fresh(100, 50, 199, 149);
    // Relative y 20 is screen row 50 + 20 = 70, and relative x 30 is column 100 + 30 = 130. The
    // loops below look five pixels past each edge to see where the lines stop.
    line(-50, 20, 300, 20);   // across the whole viewport
    line(30, -50, 30, 300);
    for (int x = 95; x <= 205; x++)
        EXPECT_EQ(graph_pixel(x, 70), x >= 100 && x <= 199 ? 15 : 0) << x;
    for (int y = 45; y <= 155; y++)
        EXPECT_EQ(graph_pixel(130, y), y >= 50 && y <= 149 ? 15 : 0) << y;
    // Each line shows 100 pixels, and the one where they cross, (130, 70), is counted once.
    EXPECT_EQ(pixels().size(), 100u + 100u - 1u);

    fresh(100, 50, 199, 149);
    circle(0, 0, 30);              // centred on the corner: only a quarter shows
    rectangle(-10, -10, 99, 99);   // right and bottom sides on the edges
    for (auto [x, y] : pixels()) {
        EXPECT_GE(x, 100);
        EXPECT_LE(x, 199);
        EXPECT_GE(y, 50);
        EXPECT_LE(y, 149);
    }
    // The sides at relative 99 land on the last column, 100 + 99 = 199, and the last row, 50 + 99
    // = 149, which still belong to the viewport. The sides at -10 fall outside.
    EXPECT_EQ(graph_pixel(199, 100), 15);
    EXPECT_EQ(graph_pixel(150, 149), 15);
    EXPECT_EQ(graph_pixel(130, 50), 15) << "the circle's quarter at radius 30";
}

// Each line has one pixel per step along its longer axis, none more than half
// a pixel off the exact line, both end points included.
TEST_F(Surface, LinePixelsFollowTheExactLineWithBothEndPoints)
{
    // Covers a single point, both axes, both diagonals, and shallow and steep slopes, some drawn
    // backwards. The line from (3, 7) to (250, 61) also appears with its ends swapped.
    struct {
        int x1, y1, x2, y2;
    } lines[] = {
        {10, 10, 10, 10}, {10, 10, 200, 10}, {200, 30, 10, 30}, {50, 5, 50, 300},   {0, 0, 100, 100}, {100, 0, 0, 100},
        {3, 7, 250, 61},  {250, 61, 3, 7},   {20, 400, 33, 10}, {600, 470, 590, 2}, {5, 5, 6, 300},   {7, 9, 300, 10},
    };
    for (auto l : lines) {
        SCOPED_TRACE(std::to_string(l.x1) + "," + std::to_string(l.y1) + " - " + std::to_string(l.x2) + ","
                     + std::to_string(l.y2));
        fresh(0, 0, 639, 479);
        line(l.x1, l.y1, l.x2, l.y2);
        auto p = pixels();
        int dx = std::abs(l.x2 - l.x1), dy = std::abs(l.y2 - l.y1);
        // From (3, 7) to (250, 61) dx is 247 and dy 54, so 248 pixels are due. A gap or a doubled
        // step changes the count.
        EXPECT_EQ((int)p.size(), std::max(dx, dy) + 1);
        EXPECT_EQ(graph_pixel(l.x1, l.y1), 15);
        EXPECT_EQ(graph_pixel(l.x2, l.y2), 15);
        for (auto [x, y] : p) {
            // The test walks along the longer axis and measures the error on the other. A single
            // point enters neither branch, which keeps the divisions from having a zero divisor.
            if (dx >= dy && dx > 0) {
                double ideal = l.y1 + (double)(l.y2 - l.y1) * (x - l.x1) / (l.x2 - l.x1);
                // For (3, 7) to (250, 61) at x 50 the exact y is about 17.28, so 17 passes and 18
                // fails.
                EXPECT_LE(std::fabs(y - ideal), 0.5) << x << "," << y;
            } else if (dy > 0) {
                double ideal = l.x1 + (double)(l.x2 - l.x1) * (y - l.y1) / (l.y2 - l.y1);
                // The bound includes 0.5 because ties occur: from (600, 470) to (590, 2) the exact
                // x at y 353 is 597.5, and either neighbour is right.
                EXPECT_LE(std::fabs(x - ideal), 0.5) << x << "," << y;
            }
        }
    }
}

TEST_F(Surface, LinesFarOutsideTheViewportDrawOnlyTheirVisiblePart)
{
    fresh(10, 10, 109, 109);
    // The distance between these ends does not fit in an int. The margin of 20 leaves room for
    // adding the viewport's origin of 10 to either end.
    line(INT_MIN + 20, 5, INT_MAX - 20, 5);
    line(-1000000000, -1000000000, 1000000000, 1000000000);
    line(-2000000000, 30, -1000000000, 30);   // wholly off to the left
    for (int x = 10; x <= 109; x++)
        EXPECT_EQ(graph_pixel(x, 15), 15) << x;
    for (int i = 10; i <= 109; i++)
        EXPECT_EQ(graph_pixel(i, i), 15) << i;
    // The row at y 15 and the diagonal have 100 pixels each and share (15, 15). The third line
    // must add nothing.
    EXPECT_EQ(pixels().size(), 199u);
}

TEST_F(Surface, CircleOfRadiusZeroIsOnePixelAndLargerOnesARing)
{
    fresh(0, 0, 639, 479);
    circle(50, 60, 0);
    EXPECT_EQ(pixels(), (std::vector<std::pair<int, int>>{{50, 60}}));
    for (int r : {1, 2, 5, 17, 100}) {
        SCOPED_TRACE("radius " + std::to_string(r));
        fresh(0, 0, 639, 479);
        int cx = 320, cy = 240;
        circle(cx, cy, r);
        auto p = pixels();
        for (auto [x, y] : p) {
            double dist = std::hypot(x - cx, y - cy);
            // At radius 5 the offset (4, 3) is exactly on the circle, while (4, 4) is 5.66 away
            // and would fail.
            EXPECT_LT(std::fabs(dist - r), 0.5 + 1e-9) << x << "," << y;
            // The ring is symmetric about both axes and the diagonals.
            EXPECT_EQ(graph_pixel(2 * cx - x, y), 15);
            EXPECT_EQ(graph_pixel(x, 2 * cy - y), 15);
            // Swapping the two offsets mirrors a pixel in the diagonal: (323, 244) requires (324,
            // 243).
            EXPECT_EQ(graph_pixel(cx + (y - cy), cy + (x - cx)), 15);
        }
        // Closed: every column and every row of its span is touched.
        for (int k = -r; k <= r; k++) {
            bool col = false, row = false;
            for (int j = -r; j <= r; j++) {
                col = col || graph_pixel(cx + k, cy + j);
                row = row || graph_pixel(cx + j, cy + k);
            }
            EXPECT_TRUE(col && row) << k;
        }
        EXPECT_EQ(graph_pixel(cx + r, cy), 15);
        EXPECT_EQ(graph_pixel(cx, cy - r), 15);
    }
}

TEST_F(Surface, RectangleIsItsOutlineOnly)
{
    fresh(400, 10, 630, 470);
    setcolor(14);
    rectangle(10, 210, 230, 410);
    auto p = pixels();
    // The top and bottom run over x 10 to 230, 221 pixels each. The left and right cover y 210 to
    // 410, 201 pixels, less the two corners already counted.
    EXPECT_EQ(p.size(), 2u * 221u + 2u * 199u);
    for (auto [x, y] : p) {
        EXPECT_EQ(graph_pixel(x, y), 14);
        EXPECT_TRUE(x == 410 || x == 630 || y == 220 || y == 420) << x << "," << y;
    }
}

TEST_F(Surface, Bar3dFillsTheFaceOutlinesItAndAddsSideAndTop)
{
    for (int topflag : {1, 0}) {
        SCOPED_TRACE("topflag " + std::to_string(topflag));
        fresh(400, 10, 630, 470);
        setcolor(15);
        setfillstyle(1, 2);
        bar3d(10, 10, 220, 180, 10, topflag);
        // Absolute face 410..620 x 20..190; depth 10 leans (10, -7).
        for (int y = 20; y <= 190; y++)
            for (int x = 410; x <= 620; x++) {
                // The outline must lie over the fill: the border of the face shows the line colour
                // 15 and everything within it the fill colour 2.
                bool edge = x == 410 || x == 620 || y == 20 || y == 190;
                ASSERT_EQ(graph_pixel(x, y), edge ? 15 : 2) << x << "," << y;
            }
        // The face's right side, y 20 to 190, is shifted up by 7 to y 13 to 183. The corner at 13
        // is left out because the top's back edge meets it there.
        for (int y = 20 - 7 + 1; y <= 190 - 7; y++)
            EXPECT_EQ(graph_pixel(630, y), 15) << "back edge of the side at y " << y;
        EXPECT_EQ(graph_pixel(625, 150), 0) << "the side is not filled";
        EXPECT_EQ(graph_pixel(625, 86), 0);
        for (int x = 421; x <= 629; x++)
            EXPECT_EQ(graph_pixel(x, 13), topflag ? 15 : 0) << "top's back edge at x " << x;
        bool slant = false;   // the top's left edge, from (410, 20) up to (420, 13)
        // Column 415 is halfway along the slanted edge, where the exact y is 16.5. Rows 14 to 19
        // accept any rounding while leaving out the back edge at 13 and the face at 20.
        for (int y = 14; y <= 19; y++)
            slant = slant || graph_pixel(415, y);
        EXPECT_EQ(slant, topflag != 0);
        for (auto [x, y] : pixels())
            EXPECT_TRUE(x >= 410 && x <= 630 && y >= 13 && y <= 190) << x << "," << y;
    }
}

TEST_F(Surface, ClearviewportClearsOnlyTheViewport)
{
    fresh(0, 0, 639, 479);
    setfillstyle(1, 9);
    // Floods the screen with colour 9. The bar's outline in colour 15 runs along the screen's
    // border, so the probes for 9 below stay off it.
    bar3d(0, 0, 639, 479, 0, 0);
    setviewport(10, 10, 400, 470, 1);
    clearviewport();
    for (auto [x, y] : std::vector<std::pair<int, int>>{{10, 10}, {400, 470}, {200, 300}})
        EXPECT_EQ(graph_pixel(x, y), 0);
    for (auto [x, y] : std::vector<std::pair<int, int>>{{9, 10}, {401, 470}, {200, 9}, {200, 471}})
        EXPECT_EQ(graph_pixel(x, y), 9);
    // The viewport spans x 10 to 400 and y 10 to 470, both ends included. Counting zero pixels
    // over the whole screen shows that nothing else was cleared.
    EXPECT_EQ(pixels(0).size(), 391u * 461u);
}

TEST_F(Surface, ColourAboveFifteenIsStoredByItsLowFourBits)
{
    fresh(0, 0, 639, 479);
    setcolor(23);
    line(5, 5, 20, 5);
    setfillstyle(1, 30);
    setcolor(31);
    bar3d(100, 100, 110, 110, 0, 0);
    // 23 is 16 + 7, 30 is 16 + 14 and 31 is 16 + 15, so the pixels hold 7, 14 and 15.
    EXPECT_EQ(graph_pixel(10, 5), 7);
    EXPECT_EQ(graph_pixel(105, 105), 14);
    EXPECT_EQ(graph_pixel(100, 105), 15);
    EXPECT_EQ(graph_pixel(-1, 0), 0) << "off the screen reads as background";
    EXPECT_EQ(graph_pixel(640, 0), 0);
}

// ---- the screen image -------------------------------------------------------

struct Png {
    unsigned w = 0, h = 0;
    int bit_depth = 0, colour_type = 0, palette_size = 0;
    // Entries from palette_size on are never filled in, so check the size before reading any.
    png_color palette[256];
    std::vector<std::vector<unsigned char>> rows;
};

// Reads the file as stored, with palette indices in `rows` instead of converted colours, so that
// the palette and the pixels can be checked apart. Returns false if the file cannot be opened or
// libpng reports an error.
bool read_png(const std::string &path, Png *out)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // On an error in any later libpng call, control jumps back here, where the reader is freed and
    // the file closed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_uint_32 w, h;
    int interlace, compression, filter;
    png_get_IHDR(png, info, &w, &h, &out->bit_depth, &out->colour_type, &interlace, &compression, &filter);
    out->w = w, out->h = h;
    png_colorp pal;
    int n = 0;
    if (png_get_PLTE(png, info, &pal, &n))
        for (int i = 0; i < n; i++)
            out->palette[i] = pal[i];
    out->palette_size = n;
    png_set_packing(png);   // one byte per pixel
    // Must follow png_set_packing and precede png_get_rowbytes: a 640 pixel row at 4 bits takes
    // 320 bytes in the file but 640 once unpacked, and the row buffers need the larger size.
    png_read_update_info(png, info);
    out->rows.assign(h, std::vector<unsigned char>(png_get_rowbytes(png, info)));
    for (unsigned y = 0; y < h; y++)
        png_read_row(png, out->rows[y].data(), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

// Adds a temporary folder of its own to each test on top of the drawing surface; TearDown removes
// it before the base class detaches the recording.
class Image : public Surface {
protected:
    std::string dir;
    void SetUp() override
    {
        Surface::SetUp();
        char tmpl[] = "/tmp/test_graphics.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        std::system(("rm -rf '" + dir + "'").c_str());
        Surface::TearDown();
    }
    int files() const
    {
        // The -A option counts hidden names too, so a leftover temporary file is noticed even if
        // its name starts with a dot.
        std::string cmd = "ls -A '" + dir + "' | wc -l";
        FILE *p = popen(cmd.c_str(), "r");
        // Stays -1 if the command cannot be started or gives no number, which matches no expected
        // count.
        int n = -1;
        if (p && std::fscanf(p, "%d", &n) != 1)
            n = -1;
        if (p)
            pclose(p);
        return n;
    }
};

TEST_F(Image, SavepngWritesTheScreenWithTheSixteenColourPalette)
{
    fresh(0, 0, 639, 479);
    for (int c = 0; c < 16; c++) {   // a column of each colour
        setcolor(c);
        line(c, 0, c, 479);
    }
    // One pixel in the last column of the last row checks that the image reaches the far corner,
    // and that colour 23 is saved as 7.
    setcolor(23);
    line(639, 479, 639, 479);
    std::string path = dir + "/screen.png", why;
    ASSERT_TRUE(graph_savepng(path.c_str(), &why)) << why;
    Png img;
    ASSERT_TRUE(read_png(path, &img));
    EXPECT_EQ(img.w, 640u);
    EXPECT_EQ(img.h, 480u);
    EXPECT_EQ(img.colour_type, PNG_COLOR_TYPE_PALETTE);
    // Either depth can hold sixteen indices, and read_png unpacks both to a byte per pixel, so the
    // checks below do not depend on it.
    EXPECT_TRUE(img.bit_depth == 4 || img.bit_depth == 8);
    const unsigned vga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                              0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    ASSERT_EQ(img.palette_size, 16);
    for (int i = 0; i < 16; i++) {
        // Joins the channels as 0xRRGGBB, so colour 6 with red AA, green 55 and blue 00 gives
        // 0xAA5500.
        unsigned rgb = (unsigned)img.palette[i].red << 16 | img.palette[i].green << 8 | img.palette[i].blue;
        EXPECT_EQ(rgb, vga[i]) << "colour " << i;
    }
    for (int c = 0; c < 16; c++)
        EXPECT_EQ(img.rows[240][c], c);
    EXPECT_EQ(img.rows[479][639], 7);
    EXPECT_EQ(img.rows[100][320], 0);
    EXPECT_EQ(files(), 1) << "no temporary file is left beside the image";
}

// The program's own images are those marked "Vortamel VERSION screen image",
// of this version or any other; any other PNG, or a file that is none, is
// not.
TEST_F(Image, ScreenImagesOfEveryVersionAreTheProgramsOwn)
{
    const std::string own = dir + "/own.png";
    std::string why;
    ASSERT_TRUE(graph_savepng(own.c_str(), &why)) << why;
    EXPECT_TRUE(graph_is_screen_image(own.c_str()));
    // The cases vary one part of the mark at a time: the version's value, no version, an empty one
    // between two blanks, text after the mark, another program's name, and the right text under
    // another key.
    const struct {
        const char *key, *text;
        bool ours;
    } cases[] = {
        {"Software", "Vortamel 0.7 screen image", true},
        {"Software", "Vortamel 1.12.3 screen image", true},
        {"Software", "Vortamel screen image", false},
        {"Software", "Vortamel  screen image", false},
        {"Software", "Vortamel 0.8 screen image, edited", false},
        {"Software", "Other 0.8 screen image", false},
        {"Comment", "Vortamel 0.8 screen image", false},
    };
    for (const auto &c : cases) {
        const std::string path = dir + "/marked.png", bytes = MarkedPng(c.key, c.text);
        ASSERT_FALSE(bytes.empty());
        std::FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
        std::fclose(f);
        EXPECT_EQ(graph_is_screen_image(path.c_str()), c.ours) << c.key << "=" << c.text;
    }
    const std::string text = dir + "/picture.png";
    // The file holds the very words of a valid mark but as plain text, so matching the words alone
    // is not enough.
    ASSERT_EQ(std::system(("echo 'Vortamel 0.8 screen image' > '" + text + "'").c_str()), 0);
    EXPECT_FALSE(graph_is_screen_image(text.c_str())) << "not a PNG";
}

TEST_F(Image, SavepngFailureSaysWhyAndLeavesNoFile)
{
    std::string why;
    std::string path = dir + "/missing/screen.png";
    EXPECT_FALSE(graph_savepng(path.c_str(), &why));
    EXPECT_EQ(why, std::strerror(ENOENT));
    // A directory in the way: the rename fails, the directory stays as it was.
    std::string busy = dir + "/busy";
    ASSERT_EQ(mkdir(busy.c_str(), 0755), 0);
    ASSERT_EQ(std::system(("touch '" + busy + "/keep'").c_str()), 0);
    // Emptied so that the reason left by the first failure cannot satisfy the check below.
    why.clear();
    EXPECT_FALSE(graph_savepng(busy.c_str(), &why));
    EXPECT_FALSE(why.empty());
    // The one entry is the folder `busy`: neither failed save left a temporary file or created the
    // folder `missing`.
    EXPECT_EQ(files(), 1);
    struct stat st;
    EXPECT_EQ(stat((busy + "/keep").c_str(), &st), 0);
}

}   // namespace

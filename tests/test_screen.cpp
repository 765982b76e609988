// Stroked text, the title panel and the plot frame, checked on the pixels of
// the headless screen and on the recorded drawing calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "display/graphics.h"
#include "display/mesh.h"
#include "display/panel.h"

namespace {

// Absolute pixel bounding box of whatever is not background.
struct Box {
    // The box starts inside out, so the first pixel found sets all four sides. Corners are
    // inclusive, and right stays at -1 when nothing was found, which is what empty() tests.
    int left = SCREEN_W, top = SCREEN_H, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};

// Scans an inclusive rectangle in absolute screen coordinates, whatever viewport is current. Any
// nonzero pixel counts as ink, so colour plays no part.
Box ink(int l = 0, int t = 0, int r = SCREEN_W - 1, int b = SCREEN_H - 1)
{
    Box box;
    for (int y = t; y <= b; y++)
        for (int x = l; x <= r; x++)
            if (graph_pixel(x, y)) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// Each test starts on a blank headless screen with the whole screen as viewport. Colour, text
// style and scale are drawing state that clear() leaves alone, so a test sets what it depends on.
class Screen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Windows are ruled out before initgraph runs, so the tests need no display.
        graph_allow_window(false);
        int gd = 9, gm = 2;
        initgraph(&gd, &gm, "");
        clear();
    }
    // The tests record into vectors local to their bodies; detaching here keeps a pointer to a
    // dead vector from reaching the next test.
    void TearDown() override { graph_record(nullptr); }
    static void clear()
    {
        // clearviewport wipes only the current viewport, so the whole screen is selected first. It
        // stays selected afterwards: a test that wants a smaller viewport must set it after
        // calling clear().
        setviewport(0, 0, SCREEN_W - 1, SCREEN_H - 1, 1);
        clearviewport();
    }
    // Pixel box of one text drawn alone on a cleared screen.
    static Box text_box(int font, int size, int x, int y, const char *text, int mx = 1, int dx = 1, int my = 1,
                        int dy = 1)
    {
        clear();
        setcolor(15);
        // The factors mx/dx across and my/dy down take effect for size 0; sizes from 1 up use the
        // font's fixed steps.
        setusercharsize(mx, dx, my, dy);
        settextstyle(font, 0, size);
        outtextxy(x, y, text);
        return ink();
    }
};

// ---- stroked text -----------------------------------------------------------

TEST_F(Screen, TextTopLeftCornerLandsOnItsPositionAtEverySize)
{
    // The factors 2/5 and 3/2 shrink the width and stretch the height at size 0, so that pass
    // checks the corner under unequal scales. One pixel of slack allows for rounding of the
    // strokes.
    for (int font : {1, 2, 4}) {
        for (int size = 0; size <= 10; size++) {
            SCOPED_TRACE("font " + std::to_string(font) + " size " + std::to_string(size));
            Box b = text_box(font, size, 100, 120, "HVE", 2, 5, 3, 2);
            ASSERT_FALSE(b.empty());
            EXPECT_NEAR(b.left, 100, 1);
            EXPECT_NEAR(b.top, 120, 1);
        }
    }
}

// The top left corner is pinned at (10, 10), so growth has to show at the right and bottom sides.
// Each size is compared with the one before it, and both sides must move by at least a pixel.
TEST_F(Screen, TextGrowsWithSizeAndFollowsTheUserScale)
{
    for (int font : {1, 2, 4}) {
        SCOPED_TRACE("font " + std::to_string(font));
        Box prev = text_box(font, 1, 10, 10, "Hex");
        for (int size = 2; size <= 10; size++) {
            Box b = text_box(font, size, 10, 10, "Hex");
            EXPECT_GT(b.right, prev.right) << "size " << size;
            EXPECT_GT(b.bottom, prev.bottom) << "size " << size;
            prev = b;
        }
        // Doubling the x scale doubles the width and leaves the height.
        Box one = text_box(font, 0, 10, 10, "Hex", 1, 1, 1, 1);
        // The fractions are left unreduced: 4/2 doubles the width and 3/3 keeps the height. The
        // width may be off by 2 pixels because each end is rounded separately.
        Box wide = text_box(font, 0, 10, 10, "Hex", 4, 2, 3, 3);
        EXPECT_NEAR(wide.right - wide.left, 2 * (one.right - one.left), 2);
        EXPECT_EQ(wide.bottom - wide.top, one.bottom - one.top);
    }
}

TEST_F(Screen, TextIsPlacedInTheViewportAndClippedAtItsEdges)
{
    // Text positions count from the viewport's corner, so (5, 6) lands at (205, 206) on the
    // screen.
    setviewport(200, 200, 260, 230, 1);
    setcolor(15);
    settextstyle(1, 0, 3);
    outtextxy(5, 6, "H");
    Box h = ink();
    EXPECT_NEAR(h.left, 205, 1);
    EXPECT_NEAR(h.top, 206, 1);

    // A large text overhanging every edge, against the same text drawn at the
    // same screen place with the whole screen as viewport.
    settextstyle(1, 0, 10);
    clear();
    // With the viewport at (200, 200), the later position (-10, -5) is the screen point (190, 195)
    // used here. clear() has already restored the full viewport, so this copy is not cut at the
    // small one's edges.
    outtextxy(190, 195, "HHHH");
    std::vector<bool> whole(SCREEN_W * SCREEN_H);
    // Guards the comparison: if no pixel fell outside the small viewport, the clipped drawing
    // would have nothing to clip and the checks below would prove nothing.
    bool outside = false;
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) {
            whole[y * SCREEN_W + x] = graph_pixel(x, y) != 0;
            outside = outside || (whole[y * SCREEN_W + x] && (x < 200 || x > 260 || y < 200 || y > 230));
        }
    ASSERT_TRUE(outside);
    clear();
    // Must follow clear(), which resets the viewport to the whole screen.
    setviewport(200, 200, 260, 230, 1);
    outtextxy(-10, -5, "HHHH");
    Box w = ink();
    EXPECT_GE(w.left, 200);
    EXPECT_LE(w.right, 260);
    EXPECT_GE(w.top, 200);
    EXPECT_LE(w.bottom, 230);
    for (int y = 202; y <= 228; y++)   // away from the edges, where clipping may round
        for (int x = 202; x <= 258; x++)
            ASSERT_EQ(graph_pixel(x, y) != 0, whole[y * SCREEN_W + x]) << x << "," << y;
}

// ---- title panel -------------------------------------------------------------

TEST_F(Screen, TitlePanelMakesItsCallsInOrder)
{
    // One expected call. Only the arguments listed in arg are compared, and text is "" for calls
    // that draw none. Coordinates after SETVIEWPORT are relative to its corner, (400, 10).
    struct Call {
        GraphCall::Op op;
        std::vector<int> arg;
        const char *text;
    };
    using G = GraphCall;
    const std::vector<Call> want = {
        {G::SETVIEWPORT, {400, 10, 630, 470, 1}, ""},
        {G::SETFILLSTYLE, {1, 2}, ""},
        {G::BAR3D, {10, 10, 220, 180, 10, 1}, ""},
        {G::SETCOLOR, {4}, ""},
        {G::SETTEXTSTYLE, {4, 0, 3}, ""},
        {G::OUTTEXTXY, {25, 30}, "Vortamel"},
        {G::SETCOLOR, {1}, ""},
        {G::SETTEXTSTYLE, {1, 0, 3}, ""},
        {G::OUTTEXTXY, {140, 55}, "V0.8"},
        {G::SETCOLOR, {3}, ""},
        {G::OUTTEXTXY, {40, 225}, "VED ARIVORA"},
        {G::SETCOLOR, {5}, ""},
        {G::SETUSERCHARSIZE, {1, 1, 1, 1}, ""},
        {G::SETTEXTSTYLE, {2, 0, 0}, ""},
        {G::OUTTEXTXY, {25, 140}, "Rate constant distributions by the"},
        {G::OUTTEXTXY, {25, 150}, "phase function method"},
        {G::SETUSERCHARSIZE, {2, 5, 2, 5}, ""},
        {G::SETTEXTSTYLE, {1, 0, 0}, ""},
        {G::SETCOLOR, {23}, ""},
        {G::OUTTEXTXY, {25, 95}, "Ulvasek Lab, Kestravia University"},
        {G::OUTTEXTXY, {25, 110}, "Released 2006"},
        {G::SETCOLOR, {14}, ""},
        {G::RECTANGLE, {10, 210, 230, 410}, ""},
        {G::SETCOLOR, {15}, ""},
        {G::OUTTEXTXY, {25, 255}, "1.  Computing Fourier transform"},
        {G::OUTTEXTXY, {25, 275}, "2.  Extrapolating phase function"},
        {G::OUTTEXTXY, {25, 295}, "3.  Plotting results"},
        {G::SETCOLOR, {14}, ""},
        {G::OUTTEXTXY, {25, 320}, "    Phase function"},
        {G::SETCOLOR, {3}, ""},
        {G::OUTTEXTXY, {25, 340}, "    Cumulative probability"},
        {G::SETCOLOR, {5}, ""},
        {G::OUTTEXTXY, {25, 360}, "    Probability density"},
    };
    std::vector<GraphCall> got;
    graph_record(&got);
    TitlePanel();
    graph_record(nullptr);
    // Stops the test on a length mismatch, since the loop indexes both lists with the same i.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE("call " + std::to_string(i));
        EXPECT_EQ(got[i].op, want[i].op);
        for (size_t a = 0; a < want[i].arg.size(); a++)
            EXPECT_EQ(got[i].arg[a], want[i].arg[a]);
        EXPECT_EQ(got[i].text, want[i].text);
    }
}

// Each text of the panel, redrawn alone in its style on the whole screen (so
// that nothing is clipped), lies inside its box, and no two texts share a pixel.
TEST_F(Screen, TitlePanelTextsFitTheirBoxes)
{
    std::vector<GraphCall> calls;
    graph_record(&calls);
    TitlePanel();
    // Recording has to end before the redraws below, which would otherwise append to the vector
    // being looped over.
    graph_record(nullptr);

    struct Region {
        int left, top, right, bottom;
    };
    // The bounds lie one pixel inside the outlines the panel draws: the bar from (10, 10) to (220,
    // 180) and the rectangle from (10, 210) to (230, 410).
    const Region face = {11, 11, 219, 179};    // inside the title block's outline
    const Region list = {11, 211, 229, 409};   // inside the yellow box
    std::vector<std::string> texts;
    std::vector<Box> boxes;
    std::vector<std::set<int>> pixels;
    for (const GraphCall &c : calls) {
        // Style and scale calls are replayed in their recorded order, so each text is redrawn with
        // the settings in force when the panel drew it.
        if (c.op == GraphCall::SETTEXTSTYLE)
            settextstyle(c.arg[0], c.arg[1], c.arg[2]);
        if (c.op == GraphCall::SETUSERCHARSIZE)
            setusercharsize(c.arg[0], c.arg[1], c.arg[2], c.arg[3]);
        if (c.op != GraphCall::OUTTEXTXY)
            continue;
        clear();
        setcolor(15);
        // The viewport is the whole screen here, so the panel's origin (400, 10) is added by hand,
        // as it is to the bounds below.
        outtextxy(400 + c.arg[0], 10 + c.arg[1], c.text.c_str());
        Box b = ink();
        ASSERT_FALSE(b.empty()) << c.text;
        // Texts starting above relative row 200 belong to the title block, the rest to the lower
        // box; the recorded rows run from 30 to 150 and from 225 to 360.
        const Region &r = c.arg[1] < 200 ? face : list;
        EXPECT_GE(b.left, 400 + r.left) << c.text;
        EXPECT_LE(b.right, 400 + r.right) << c.text;
        EXPECT_GE(b.top, 10 + r.top) << c.text;
        EXPECT_LE(b.bottom, 10 + r.bottom) << c.text;
        // Each inked pixel becomes one number, y * SCREEN_W + x. Comparing pixels rather than
        // boxes lets bounding boxes overlap as long as no strokes meet.
        std::set<int> p;
        for (int y = b.top; y <= b.bottom; y++)
            for (int x = b.left; x <= b.right; x++)
                if (graph_pixel(x, y))
                    p.insert(y * SCREEN_W + x);
        // The three vectors grow together, so index i names the same text in each, and a text is
        // checked only against those before it.
        for (size_t i = 0; i < pixels.size(); i++)
            for (int q : p)
                ASSERT_FALSE(pixels[i].count(q)) << "\"" << c.text << "\" touches \"" << texts[i] << "\"";
        texts.push_back(c.text);
        boxes.push_back(b);
        pixels.push_back(p);
    }
    ASSERT_EQ(texts.size(), 13u);
    // The three step lines (texts 7-9) stand one below the other.
    EXPECT_EQ(texts[7], "1.  Computing Fourier transform");
    EXPECT_LT(boxes[7].bottom, boxes[8].top);
    EXPECT_LT(boxes[8].bottom, boxes[9].top);
}

// Column 400 is the panel viewport's left edge and also the right side of the plot frame drawn by
// mesh(10, 10, 400, 470), so the panel must leave it blank. The second check shows that the panel
// did draw something.
TEST_F(Screen, TitlePanelStaysOffTheSharedColumn)
{
    TitlePanel();
    EXPECT_TRUE(ink(400, 0, 400, SCREEN_H - 1).empty());
    EXPECT_FALSE(ink(401, 10, 630, 470).empty());
}

TEST_F(Screen, CheckMarkTicksOnlyItsStep)
{
    for (int step = 1; step <= 3; step++) {
        SCOPED_TRACE("step " + std::to_string(step));
        // Steps are 20 rows apart from row 255, matching the panel's list: step 2 gives 275.
        int y = 255 + 20 * (step - 1);
        // Removes the previous step's mark so that ink() sees one tick, and comes before recording
        // so its own viewport call is not counted among the four.
        clear();
        std::vector<GraphCall> calls;
        graph_record(&calls);
        CheckMark(step);
        graph_record(nullptr);
        ASSERT_EQ(calls.size(), 4u);
        EXPECT_EQ(calls[0].op, GraphCall::SETVIEWPORT);
        EXPECT_EQ(calls[1].op, GraphCall::SETCOLOR);
        EXPECT_EQ(calls[1].arg[0], 14);
        // A short stroke down to the right, then a longer one up. For step 1 they run (25, 265) to
        // (30, 270) to (40, 255), which puts the box at columns 425 to 440 and rows 265 to 280 on
        // the screen.
        const int lines[2][4] = {{25, y + 10, 30, y + 15}, {30, y + 15, 40, y}};
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(calls[2 + i].op, GraphCall::LINE);
            for (int a = 0; a < 4; a++)
                EXPECT_EQ(calls[2 + i].arg[a], lines[i][a]);
            EXPECT_EQ(calls[2 + i].vp[0], 400);
            EXPECT_EQ(calls[2 + i].vp[1], 10);
        }
        Box b = ink();
        EXPECT_EQ(b.left, 400 + 25);
        EXPECT_EQ(b.right, 400 + 40);
        EXPECT_EQ(b.top, 10 + y);
        EXPECT_EQ(b.bottom, 10 + y + 15);
        for (int py = b.top; py <= b.bottom; py++)
            for (int px = b.left; px <= b.right; px++)
                if (graph_pixel(px, py)) {
                    ASSERT_EQ(graph_pixel(px, py), 14);
                }
    }
}

// ---- plot frame -------------------------------------------------------------

const std::vector<int> HORIZONTAL = {20, 61, 102, 143, 184, 225, 266, 307, 348, 389, 430};

// Columns of the plot area's row y (relative) in the given colour, and rows of
// its column x.
std::set<int> columns_in(int y, int colour)
{
    // The range 1 to 389 leaves out the frame's own sides at 0 and 390.
    std::set<int> s;
    for (int x = 1; x < 390; x++)
        if (graph_pixel(10 + x, 10 + y) == colour)
            s.insert(x);
    return s;
}
std::set<int> rows_in(int x, int colour)
{
    // Rows 1 to 459 likewise skip the frame's top and bottom at 0 and 460.
    std::set<int> s;
    for (int y = 1; y < 460; y++)
        if (graph_pixel(10 + x, 10 + y) == colour)
            s.insert(y);
    return s;
}

TEST_F(Screen, LogarithmicFrame)
{
    setfillstyle(1, 15);
    bar3d(0, 0, 639, 479, 0, 0);   // something for mesh to clear
    std::vector<GraphCall> calls;
    graph_record(&calls);
    mesh(10, 10, 400, 470, 1);
    graph_record(nullptr);

    for (int x = 0; x <= 390; x++) {
        EXPECT_EQ(graph_pixel(10 + x, 10), 3);
        EXPECT_EQ(graph_pixel(10 + x, 470), 3);
    }
    for (int y = 0; y <= 460; y++) {
        EXPECT_EQ(graph_pixel(10, 10 + y), 3);
        EXPECT_EQ(graph_pixel(400, 10 + y), 3);
    }
    // Each row is one decade, 97 pixels wide, with lines at 9 + 97 * log10(k) for k from 1 to 10,
    // cut to whole pixels: k = 2 gives 38. A decade's last line is the next one's first, as with
    // 106.
    const int table[4][10] = {{9, 38, 55, 68, 77, 85, 91, 97, 102, 106},
                              {106, 135, 152, 165, 174, 182, 188, 194, 199, 203},
                              {203, 232, 249, 262, 271, 279, 285, 291, 296, 300},
                              {300, 329, 346, 359, 368, 376, 382, 388, 393, 397}};
    std::set<int> inside;
    for (auto &decade : table)
        for (int x : decade)
            if (x < 390)
                inside.insert(x);
    // Of the 40 entries, three repeat a decade boundary (106, 203, 300) and two, 393 and 397, lie
    // beyond the frame, which leaves 35.
    ASSERT_EQ(inside.size(), 35u);
    EXPECT_EQ(columns_in(5, 1), inside);   // row 5 crosses no horizontal line
    // The other 354 columns must be background, which also shows that the white fill was cleared.
    EXPECT_EQ(columns_in(5, 0).size(), 389u - 35u);
    EXPECT_NE(graph_pixel(10 + 393, 15), 1);   // beyond the frame, clipped
    EXPECT_NE(graph_pixel(10 + 397, 15), 1);
    // Column 5 lies left of the first vertical line at 9, so only horizontal lines cross it.
    EXPECT_EQ(rows_in(5, 1), std::set<int>(HORIZONTAL.begin(), HORIZONTAL.end()));

    // Blue is set before each vertical line; the plot area stays current.
    int vertical = 0;
    // Starts at 1 because each line is checked against the call before it. Equal x at both ends
    // marks a vertical line.
    for (size_t i = 1; i < calls.size(); i++)
        if (calls[i].op == GraphCall::LINE && calls[i].arg[0] == calls[i].arg[2]) {
            vertical++;
            EXPECT_EQ(calls[i - 1].op, GraphCall::SETCOLOR);
            EXPECT_EQ(calls[i - 1].arg[0], 1);
        }
    // All 4 * 10 lines are drawn, including the repeated ones and the two that clipping hides.
    EXPECT_EQ(vertical, 40);
    const GraphCall &last = calls.back();
    EXPECT_EQ(last.colour, 1);
    EXPECT_EQ(std::vector<int>(last.vp, last.vp + 4), (std::vector<int>{10, 10, 400, 470}));
}

TEST_F(Screen, LinearFrameInMagenta)
{
    mesh(10, 10, 400, 470, 0);
    std::set<int> want;
    // Whole-number arithmetic avoids rounding doubts: n = 1 gives 1067 / 100 = 10 and n = 40 gives
    // 38897 / 100 = 388. The lines are 9.7 pixels apart, so all 40 stay distinct and inside the
    // frame.
    for (int n = 1; n <= 40; n++)
        want.insert((10 * n + 1) * 97 / 100);   // trunc((n + 0.1) * 97 / 10), exact
    ASSERT_EQ(want.size(), 40u);
    EXPECT_EQ(*want.begin(), 10);
    EXPECT_EQ(*want.rbegin(), 388);
    EXPECT_EQ(columns_in(5, 5), want);
    EXPECT_EQ(rows_in(5, 5), std::set<int>(HORIZONTAL.begin(), HORIZONTAL.end()));
    EXPECT_TRUE(columns_in(5, 1).empty());
}

}   // namespace

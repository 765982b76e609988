// The drawing operations on the 640 x 480 screen. Coordinates are relative to
// the viewport's top-left corner; with clipping on, nothing is drawn outside
// the viewport (its right and bottom edges included). Pixels keep the low four
// bits of the colour.
#include "display/graphics.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "display/font.h"
#include "display/window.h"

namespace {
struct Screen {
    unsigned char px[SCREEN_H][SCREEN_W] = {};
};
// Each thread draws on a screen of its own, made when it first draws.
thread_local std::unique_ptr<Screen> screen;
}   // namespace

ScreenRows graph_screen()
{
    if (!screen)
        screen = std::make_unique<Screen>();
    return screen->px;
}

const unsigned char graph_palette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

namespace {

// The drawing state. Before initgraph it already holds initgraph's state, so
// that early calls draw harmlessly into the screen array.
struct State {
    bool open;
    int vp[4];   // viewport left, top, right, bottom (absolute)
    int clip;
    int colour;   // as given; pixels take its low four bits
    int fillpattern, fillcolour;
    int font, direction, size;
    int multx, divx, multy, divy;
    std::vector<GraphCall> *sink;
};

const State initial = {false, {0, 0, SCREEN_W - 1, SCREEN_H - 1}, 1, 15, 1, 15, 0, 0, 1, 1, 1, 1, 1, nullptr};
thread_local State g = initial;

void record(GraphCall::Op op, std::initializer_list<int> args, const char *text = nullptr)
{
    if (!g.sink)
        return;
    GraphCall c{op, {0, 0, 0, 0, 0, 0}, text ? text : "", g.colour, {g.vp[0], g.vp[1], g.vp[2], g.vp[3]}};
    int i = 0;
    for (int a : args)
        c.arg[i++] = a;
    g.sink->push_back(c);
}

// The absolute rectangle that drawing may touch: the viewport when clipping,
// else the whole screen.
void clip_rect(long long r[4])
{
    if (g.clip) {
        for (int i = 0; i < 4; i++)
            r[i] = g.vp[i];
    } else {
        r[0] = 0, r[1] = 0, r[2] = SCREEN_W - 1, r[3] = SCREEN_H - 1;
    }
}

void plot(long long x, long long y, const long long r[4])
{
    if (x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3])
        graph_screen()[y][x] = (unsigned char)(g.colour & 15);
}

// Fills the absolute rectangle, cut to the clip rectangle, with colour c.
void fill(long long l, long long t, long long rt, long long b, int c)
{
    long long r[4];
    clip_rect(r);
    l = std::max(l, r[0]), t = std::max(t, r[1]);
    rt = std::min(rt, r[2]), b = std::min(b, r[3]);
    for (long long y = t; y <= b; y++)
        for (long long x = l; x <= rt; x++)
            graph_screen()[y][x] = (unsigned char)(c & 15);
}

// Bresenham's line, both end points drawn. Along the major axis step i
// (0 ... d) the minor coordinate is the nearest integer to i * dm / d, halves
// rounded away from the start, which is what the incremental error term
// gives; computing it directly lets the loop cover only the clipped stretch.
void draw_line(int x1, int y1, int x2, int y2)
{
    long long r[4];
    clip_rect(r);
    long long ax = (long long)g.vp[0] + x1, ay = (long long)g.vp[1] + y1;
    long long bx = (long long)g.vp[0] + x2, by = (long long)g.vp[1] + y2;
    long long dx = bx > ax ? bx - ax : ax - bx, dy = by > ay ? by - ay : ay - by;
    int sx = bx >= ax ? 1 : -1, sy = by >= ay ? 1 : -1;
    bool xmajor = dx >= dy;
    long long d = xmajor ? dx : dy, dm = xmajor ? dy : dx;
    long long start = xmajor ? ax : ay, sm = xmajor ? sx : sy, lo = xmajor ? r[0] : r[1], hi = xmajor ? r[2] : r[3];
    // Steps whose major coordinate lies inside the clip range.
    long long i0 = sm > 0 ? lo - start : start - hi, i1 = sm > 0 ? hi - start : start - lo;
    i0 = std::max(i0, 0LL), i1 = std::min(i1, d);
    // 2 i dm + d stays below 2^63 for any line of int coordinates that fits
    // 2^31 pixels; longer ones take 128 bits.
    const bool narrow = d < (1LL << 31);
    for (long long i = i0; i <= i1; i++) {
        long long m = !d       ? 0
                      : narrow ? (2 * i * dm + d) / (2 * d)
                               : (long long)(((__int128)2 * i * dm + d) / (2 * (__int128)d));
        if (xmajor)
            plot(ax + sx * i, ay + sy * m, r);
        else
            plot(ax + sx * m, ay + sy * i, r);
    }
}

// The four sides of a rectangle in the current colour, not recorded.
void outline(int left, int top, int right, int bottom)
{
    draw_line(left, top, right, top);
    draw_line(right, top, right, bottom);
    draw_line(right, bottom, left, bottom);
    draw_line(left, bottom, left, top);
}

// A stroke of the text: a plain line in the current colour, not recorded.
void text_segment(int x1, int y1, int x2, int y2) { draw_line(x1, y1, x2, y2); }

}   // namespace

bool graph_isopen() { return g.open; }

void initgraph(int *graphdriver, int *graphmode, const char *path)
{
    (void)path;
    record(GraphCall::INITGRAPH, {graphdriver ? *graphdriver : 0, graphmode ? *graphmode : 0});
    std::vector<GraphCall> *sink = g.sink;
    g = initial;
    g.sink = sink;
    g.open = true;
    std::memset(graph_screen(), 0, sizeof(unsigned char) * SCREEN_H * SCREEN_W);
    window_open();
    window_show(true);
}

void setviewport(int left, int top, int right, int bottom, int clip)
{
    record(GraphCall::SETVIEWPORT, {left, top, right, bottom, clip});
    if (left < 0 || top < 0 || right > SCREEN_W - 1 || bottom > SCREEN_H - 1 || right < left || bottom < top)
        return;
    g.vp[0] = left, g.vp[1] = top, g.vp[2] = right, g.vp[3] = bottom;
    g.clip = clip;
    // Each new viewport starts a new piece of the picture: worth showing.
    window_show(false);
}

void clearviewport()
{
    record(GraphCall::CLEARVIEWPORT, {});
    for (int y = g.vp[1]; y <= g.vp[3]; y++)
        std::memset(&graph_screen()[y][g.vp[0]], 0, (size_t)(g.vp[2] - g.vp[0] + 1));
}

void setcolor(int colour)
{
    record(GraphCall::SETCOLOR, {colour});
    g.colour = colour;
}

void line(int x1, int y1, int x2, int y2)
{
    record(GraphCall::LINE, {x1, y1, x2, y2});
    draw_line(x1, y1, x2, y2);
}

// Midpoint circle: (x, y) walks the octant from the top towards 45 degrees,
// the decision term d being the sign of the circle equation at the next
// midpoint; the other seven octants are its mirror images.
void circle(int x, int y, int radius)
{
    record(GraphCall::CIRCLE, {x, y, radius});
    if (radius < 0)
        return;
    long long r[4];
    clip_rect(r);
    long long cx = (long long)g.vp[0] + x, cy = (long long)g.vp[1] + y;
    if (cx + radius < r[0] || cx - radius > r[2] || cy + radius < r[1] || cy - radius > r[3])
        return;
    long long px = 0, py = radius, d = 1 - (long long)radius;
    while (px <= py) {
        plot(cx + px, cy + py, r), plot(cx - px, cy + py, r);
        plot(cx + px, cy - py, r), plot(cx - px, cy - py, r);
        plot(cx + py, cy + px, r), plot(cx - py, cy + px, r);
        plot(cx + py, cy - px, r), plot(cx - py, cy - px, r);
        if (d < 0) {
            d += 2 * px + 3;
        } else {
            d += 2 * (px - py) + 5;
            py--;
        }
        px++;
    }
}

void rectangle(int left, int top, int right, int bottom)
{
    record(GraphCall::RECTANGLE, {left, top, right, bottom});
    outline(left, top, right, bottom);
}

void setfillstyle(int pattern, int colour)
{
    record(GraphCall::SETFILLSTYLE, {pattern, colour});
    g.fillpattern = pattern;
    g.fillcolour = colour;
}

// The face is filled (pattern 0 with the background, any other pattern
// solid) and outlined; the side and the top lean up to the right by
// (depth, depth * 3/4) and are outlined only.
void bar3d(int left, int top, int right, int bottom, int depth, int topflag)
{
    record(GraphCall::BAR3D, {left, top, right, bottom, depth, topflag});
    long long l = (long long)g.vp[0] + std::min(left, right), rt = (long long)g.vp[0] + std::max(left, right);
    long long t = (long long)g.vp[1] + std::min(top, bottom), b = (long long)g.vp[1] + std::max(top, bottom);
    fill(l, t, rt, b, g.fillpattern == 0 ? 0 : g.fillcolour);
    outline(left, top, right, bottom);
    if (depth == 0)
        return;
    int dx = depth, dy = depth * 3 / 4;
    draw_line(right, bottom, right + dx, bottom - dy);
    draw_line(right + dx, bottom - dy, right + dx, top - dy);
    if (topflag) {
        draw_line(right, top, right + dx, top - dy);
        draw_line(right + dx, top - dy, left + dx, top - dy);
        draw_line(left + dx, top - dy, left, top);
    }
}

void settextstyle(int font, int direction, int size)
{
    record(GraphCall::SETTEXTSTYLE, {font, direction, size});
    g.font = font, g.direction = direction, g.size = size;
}

void setusercharsize(int multx, int divx, int multy, int divy)
{
    record(GraphCall::SETUSERCHARSIZE, {multx, divx, multy, divy});
    g.multx = multx, g.divx = divx, g.multy = multy, g.divy = divy;
}

void outtextxy(int x, int y, const char *text)
{
    record(GraphCall::OUTTEXTXY, {x, y}, text);
    font_text(g.font, g.size, g.multx, g.divx, g.multy, g.divy, x, y, text ? text : "", text_segment);
}

void graph_record(std::vector<GraphCall> *sink) { g.sink = sink; }

int graph_pixel(int x, int y)
{
    if (x < 0 || x >= SCREEN_W || y < 0 || y >= SCREEN_H)
        return 0;
    return graph_screen()[y][x];
}

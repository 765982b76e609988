// Stroked text from the Hershey fonts (compiled in from the .jhf files at
// build time): Roman triplex for font 1, Roman simplex for font 2 (small),
// Gothic English triplex for font 4. Font 0, the library's bitmap font, is
// drawn with the small font's strokes; other font numbers draw nothing.
//
// A glyph is a string of coordinate pairs, each character an offset from 'R'
// in design units, y downwards: first the left and right edge of the
// character cell, then the stroke points, " R" lifting the pen. Capitals and
// digits stand from the cap line y = -12 down to the baseline y = 9;
// descenders reach 16.
#include "display/font.h"

#include <cmath>

extern const char *const hershey_triplex[96];
extern const char *const hershey_small[96];
extern const char *const hershey_gothic[96];

namespace {

const int CAP_LINE = -12;

// Pixels per design unit at the user scale 1:1; the fixed sizes 1 to 10 are
// 0.3 to 3 times this. At size 3 triplex capitals are 15 px high, gothic ones
// 21 px; the small font at 1:1 has capitals 7 px high.
const double TRIPLEX_UNIT = 0.8;
const double SMALL_UNIT = 0.35;
const double GOTHIC_UNIT = 1.1;

int coord(char c) { return c - 'R'; }

// Leftmost stroke x of a glyph, or its left cell edge when it has no strokes.
int ink_left(const char *g)
{
    int left = coord(g[0]);
    bool inked = false;
    for (const char *p = g + 2; p[0] && p[1]; p += 2) {
        if (p[0] == ' ' && p[1] == 'R')
            continue;
        if (!inked || coord(p[0]) < left)
            left = coord(p[0]);
        inked = true;
    }
    return left;
}

long pixel(double v) { return (long)std::floor(v + 0.5); }

}   // namespace

void font_text(int font, int size, int multx, int divx, int multy, int divy, int x, int y, const char *text,
               void (*seg)(int, int, int, int))
{
    const char *const *glyphs;
    double unit;
    switch (font) {
    case 0:
    case 2:
        glyphs = hershey_small;
        unit = SMALL_UNIT;
        break;
    case 1:
        glyphs = hershey_triplex;
        unit = TRIPLEX_UNIT;
        break;
    case 4:
        glyphs = hershey_gothic;
        unit = GOTHIC_UNIT;
        break;
    default: return;
    }
    double sx, sy;
    if (size == 0) {
        if (multx <= 0 || divx <= 0 || multy <= 0 || divy <= 0)
            return;
        sx = unit * multx / divx;
        sy = unit * multy / divy;
    } else if (size >= 1 && size <= 10) {
        sx = sy = unit * 0.3 * size;
    } else {
        return;
    }

    // pen: left edge of the current cell in design units from x. The first
    // glyph's left bearing is skipped, so that its strokes begin at x.
    long pen = 0;
    bool first = true;
    for (const unsigned char *c = (const unsigned char *)text; *c; ++c) {
        if (*c < 32 || *c > 127)
            continue;
        const char *g = glyphs[*c - 32];
        int left = coord(g[0]), right = coord(g[1]);
        if (first)
            pen = left - ink_left(g);
        first = false;
        long origin = pen - left;   // glyph x = 0 in design units from x
        bool down = false;
        int px = 0, py = 0;
        for (const char *p = g + 2; p[0] && p[1]; p += 2) {
            if (p[0] == ' ' && p[1] == 'R') {
                down = false;
                continue;
            }
            int qx = (int)(x + pixel((double)(origin + coord(p[0])) * sx));
            int qy = (int)(y + pixel((double)(coord(p[1]) - CAP_LINE) * sy));
            if (down)
                seg(px, py, qx, qy);
            px = qx;
            py = qy;
            down = true;
        }
        pen += right - left;
    }
}

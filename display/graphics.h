// The graphics surface: one 640 x 480 screen of colour indices 0-15, drawn
// with the classic BGI operation set. Coordinates are relative to the current
// viewport and clipped at its edges. Colours above 15 are kept as given and
// shown by their low four bits.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "io/output_file.h"

enum { SCREEN_W = 640, SCREEN_H = 480 };

void initgraph(int *graphdriver, int *graphmode, const char *path);
void setviewport(int left, int top, int right, int bottom, int clip);
void clearviewport();
void setcolor(int colour);
void line(int x1, int y1, int x2, int y2);
void circle(int x, int y, int radius);
void rectangle(int left, int top, int right, int bottom);
void setfillstyle(int pattern, int colour);
void bar3d(int left, int top, int right, int bottom, int depth, int topflag);
void settextstyle(int font, int direction, int size);
void setusercharsize(int multx, int divx, int multy, int divy);
void outtextxy(int x, int y, const char *text);

// One drawing call as the caller made it, with the state it was drawn in, so
// that tests can check what a step drew as well as the pixels.
struct GraphCall {
    enum Op {
        INITGRAPH,
        SETVIEWPORT,
        CLEARVIEWPORT,
        SETCOLOR,
        LINE,
        CIRCLE,
        RECTANGLE,
        SETFILLSTYLE,
        BAR3D,
        SETTEXTSTYLE,
        SETUSERCHARSIZE,
        OUTTEXTXY
    };
    Op op;
    int arg[6];         // the integer arguments in call order, unused ones 0
    std::string text;   // outtextxy only
    int colour;         // drawing colour at the time of the call
    int vp[4];          // current viewport (left, top, right, bottom) at the time of the call
};

// Start (sink != nullptr) or stop (nullptr) recording every drawing call.
void graph_record(std::vector<GraphCall> *sink);

// Screen pixel (absolute coordinates) as stored: 0-15.
int graph_pixel(int x, int y);

// Write the screen as an indexed-colour PNG, marked as this program's screen
// image; false (and the reason in *why) when the file cannot be written. A
// derived name is written as io/output_file.h writes one.
bool graph_savepng(const char *path, std::string *why, vortamel::OutputName name = vortamel::OutputName::Given);

// Whether the file at path is a screen image that this program wrote, in
// this version or in any other.
bool graph_is_screen_image(const char *path);

// The same of a file that begins with `head`: the mark comes before the
// image data, within its first few hundred bytes.
bool graph_is_screen_image_head(std::string_view head);

// Show the current screen in the window, if one is open.
void graph_present();

// Whether initgraph may open a window (it still needs a display); tests and
// benchmarks turn it off to stay headless.
void graph_allow_window(bool allow);

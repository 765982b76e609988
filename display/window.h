// Inside the display layer: the screen array that the drawing operations, the
// text console and the image writer share, and the window that shows it.
#pragma once

#include "display/graphics.h"

// Colour indices 0-15, row by row: the calling thread's screen.
using ScreenRows = unsigned char (*)[SCREEN_W];
ScreenRows graph_screen();

// Red, green, blue of the 16 colours.
extern const unsigned char graph_palette[16][3];

// Whether initgraph has been called (console text then goes onto the screen too).
bool graph_isopen();

// Opens the window when it is allowed and a display answers; silent otherwise.
void window_open();
bool window_isopen();

// Shows the screen in the window; unless `force`, at most every 30 ms.
void window_show(bool force);

// Events of the window: a key pressed (its character, 0 for a key without
// one), -1 when the window has been closed, WINDOW_NOKEY when neither.
enum { WINDOW_NOKEY = -2 };
int window_key();

// Stroked fonts: text as line strokes, horizontal, placed by its top-left corner.
#pragma once

// Hand every stroke of `text` in `font` (1 triplex, 2 small, 4 gothic) at
// `size` (1-10 fixed magnifications, 0 the user scale multx/divx, multy/divy),
// top-left corner at (x, y), to seg(x1, y1, x2, y2).
void font_text(int font, int size, int multx, int divx, int multy, int divy, int x, int y, const char *text,
               void (*seg)(int, int, int, int));

// The text console while the graphics screen is shown: 80 x 30 character
// cells of 8 x 16 pixels. Text goes both to the terminal and onto the screen.
#pragma once

void gotoxy(int col, int row);   // 1-based cell
int cprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
int getch();   // one key, no echo; -1 at end of input

// Text into the cells of the calling thread's screen from (col, row) on, as
// cprintf puts it there, without the terminal: for screens drawn headless.
void screen_text(int col, int row, const char *text);

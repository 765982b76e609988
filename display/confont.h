// The console's bitmap font: 8 x 16 cells, one byte per pixel row, most
// significant bit leftmost, indexed by character code (Latin-1). Generated at
// build time from a console-setup PSF font.
#pragma once

extern const unsigned char console_font[256][16];

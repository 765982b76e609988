#pragma once

// Clear the region and draw the framed grid into it: logarithmic vertical
// lines when scale != 0, linear ones otherwise. Leaves the region as viewport.
void mesh(int left, int top, int right, int bottom, int scale);

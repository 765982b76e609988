// The analysis screen: the title panel and the plot frame, a check mark as
// each step finishes, and the curves of the analysis in the plot area.
#pragma once

#include "core/analysis.h"
#include "core/progress.h"

namespace vortamel {

// Open the graphics surface and draw the title panel and the plot frame.
void OpenScreen();

// A progress hook that ticks off steps 1 and 2 as they finish.
Progress ScreenProgress();

// The phase function (yellow circles), F (cyan) and the density with its
// window bars (magenta) in the plot area.
void DrawCurves(const Analysis &analysis);

// The closing lines of a run, at column 54 of rows 24 and 25.
inline constexpr char CLOSING_LINE_1[] = "Results written to output";
inline constexpr char CLOSING_LINE_2[] = "Press a key to quit...";

// The whole screen of a finished run, as the dialog leaves it: panel and
// frame, the three check marks, the curves and the closing lines; on the
// calling thread's screen, with no window and nothing on the terminal.
void DrawFinishedScreen(const Analysis &analysis);

}   // namespace vortamel

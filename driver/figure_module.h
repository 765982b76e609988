#pragma once

#include <string>

#include "figure/figure.h"

// The figure's entry point in vortamel-figure.so, opened from the folder of
// this program's own executable (by /proc/self/exe): never searched for in
// LD_LIBRARY_PATH or the current folder, so that no library planted there
// runs. Null, with "the figure module 'PATH' could not be loaded: WHY" in
// *why when it is missing or is no figure module, or "the figure module
// 'PATH' is of another build (...): reinstall the program" when its stamp
// is not this build's (FIGURE_BUILD_STAMP). The module stays loaded to the
// end of the process.
vortamel::FigureEntry LoadFigureModule(std::string *why);

#pragma once

#include <string>

#include "figure/figure.h"

// The figure's entry point in vortamel-figure.so, opened from the folder of
// this program's own executable (by /proc/self/exe; of the Python module
// when that runs the program), or when it is not there
// from the program's installed library folder (bin/../lib/vortamel): never
// searched for in LD_LIBRARY_PATH or the current folder, so that no library
// planted there runs. Null, with "the figure module is neither beside the
// program ('PATH') nor in its library folder ('PATH')" in *why when it is
// in neither, "the figure module 'PATH' could not be loaded: WHY" when it is
// no figure module, or "the figure module
// 'PATH' is of another build (...): reinstall the program" when its stamp
// is not this build's (FIGURE_BUILD_STAMP). The module stays loaded to the
// end of the process.
vortamel::FigureEntry LoadFigureModule(std::string *why);

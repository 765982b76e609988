// The loadable module's entry points under C linkage, the only symbols it
// exports (the libraries linked into it are hidden): DrawFigure, and the
// stamp of the build the module belongs to, by which the program knows its
// own module.
#include "figure/figure.h"

// The tests build a module of another build by defining its stamp.
#ifndef VORTAMEL_FIGURE_MODULE_STAMP
#define VORTAMEL_FIGURE_MODULE_STAMP vortamel::FIGURE_BUILD_STAMP
#endif

extern "C" __attribute__((visibility("default"))) void vortamel_figure_v1(const vortamel::FigureInput *input,
                                                                          vortamel::FigureOutput *output)
{
    *output = vortamel::DrawFigure(*input);
}

extern "C" __attribute__((visibility("default"))) const char *vortamel_figure_stamp()
{
    return VORTAMEL_FIGURE_MODULE_STAMP;
}

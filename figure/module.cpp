// The loadable module's entry point: DrawFigure under C linkage, the one
// symbol the module exports (the libraries linked into it are hidden).
#include "figure/figure.h"

extern "C" __attribute__((visibility("default"))) void vortamel_figure_v1(const vortamel::FigureInput *input,
                                                                          vortamel::FigureOutput *output)
{
    *output = vortamel::DrawFigure(*input);
}

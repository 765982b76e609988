// A figure module as builds before the stamp made it: the entry point alone.
// The program must refuse it; were the entry called, the figure would fail
// with the message below.
#include "figure/figure.h"

extern "C" __attribute__((visibility("default"))) void vortamel_figure_v1(const vortamel::FigureInput *,
                                                                          vortamel::FigureOutput *output)
{
    output->error = "the entry of a module without a stamp was called";
}

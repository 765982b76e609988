// _vortamel: the analysis core under the Python package vortamel, which
// documents and checks its arguments (python/vortamel/).
#include "python/bindings.h"

#include "core/constants.h"

PYBIND11_MODULE(_vortamel, m)
{
    using namespace vortamel;
    m.doc() = "The analysis core of Vortamel; use the package vortamel.";
    m.attr("CUMUL") = CUMUL;
    python::DefineRecords(m);
    python::DefineResults(m);
    python::DefineStack(m);
}

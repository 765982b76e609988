// _vortamel: the analysis core under the Python package vortamel, which
// documents and checks its arguments (python/vortamel/).
#include "python/bindings.h"

#include "core/constants.h"
#include "vortamel/version.h"

PYBIND11_MODULE(_vortamel, m)
{
    using namespace vortamel;
    m.doc() = "The analysis core of Vortamel; use the package vortamel.";
    m.attr("CUMUL") = CUMUL;
    // The program's version, the package's too (vortamel.__version__).
    m.attr("VERSION") = VORTAMEL_VERSION;
    m.attr("__version__") = VORTAMEL_VERSION;
    python::DefineRecords(m);
    python::DefineResults(m);
    python::DefineStack(m);
    python::DefineProgram(m);
}

// The program itself, dialog and command line, run by the module: what
// `python -m vortamel ARGS` runs (python/vortamel/__main__.py).
#include <pybind11/stl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/program.h"
#include "python/bindings.h"

namespace py = pybind11;

namespace vortamel::python {

void DefineProgram(py::module_ &m)
{
    m.def(
        "program_main",
        [](std::vector<std::string> args) {
            // getopt permutes argv in place: the program's own copy, as main() gets it.
            std::vector<char *> argv;
            argv.reserve(args.size() + 1);
            for (std::string &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            const int status = ProgramMain((int)args.size(), argv.data());
            std::fflush(nullptr);
            return status;
        },
        py::arg("argv"), py::call_guard<py::gil_scoped_release>(),
        "Runs the program with argv (argv[0] its name) as its main() would, once a process: it takes over "
        "SIGINT, SIGTERM and SIGHUP. Its exit status.");
}

}   // namespace vortamel::python

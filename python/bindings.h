// The module _vortamel, under the Python package vortamel: the pieces it is
// made of, one file each, and the record they pass between them.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "readers/input.h"
#include "report/report.h"

namespace vortamel::python {

// A record ready for the analysis, or why it was refused, with where it came
// from (for the JSON document).
struct Input {
    PreparedRecord read;
    RecordSource source;
    std::string name;   // as the summary names it: the path, and ".colN" for one of several columns
};

void DefineRecords(pybind11::module_ &m);   // records.cpp: the reading options, Input, reading and preparing
void DefineResults(pybind11::module_ &m);   // results.cpp: the analysis of one record, its outputs
void DefineStack(pybind11::module_ &m);     // stack.cpp: the analysis of many records at once
void DefineProgram(pybind11::module_ &m);   // program.cpp: the program itself, for python -m vortamel

}   // namespace vortamel::python

#pragma once

// The whole program as its main() runs it (driver/main.cpp): without
// arguments the dialog, with them the command line. The executable's main
// (driver/program_main.cpp) and `python -m vortamel` (the module _vortamel)
// both run this one function. Its exit status.
int ProgramMain(int argc, char **argv);

"""python -m vortamel ARGS: the program itself, run by the module _vortamel,
with the program's command line (or, without ARGS, its dialog), outputs and
exit status."""

import sys

from ._vortamel import program_main

sys.exit(program_main(["vortamel", *sys.argv[1:]]))

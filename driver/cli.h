#pragma once

// The command line: vortamel [OPTIONS] RECORD... analyses each record and
// writes its results file, screen image and JSON document; no dialog, no
// window, no key wait. Its exit status.
int RunCommandLine(int argc, char **argv);

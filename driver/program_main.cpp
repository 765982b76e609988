/*
 * Hands its arguments unchanged to ProgramMain, whose return value becomes the exit status.
 */
#include "driver/program.h"

int main(int argc, char **argv) { return ProgramMain(argc, argv); }

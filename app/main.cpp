// SPDX-License-Identifier: MIT
#include "app/command_line.h"
#include "app/program.h"

int main(int argc, char** argv) {
    // Asked for a search, a lookup or its usage, the program answers on its standard output and
    // opens no window.
    if (qs::isCommandLine(argc, argv)) return qs::runCommandLine(argc, argv);
    return qs::runWindowProgram(argc, argv);
}

// SPDX-License-Identifier: MIT
#include "app/program.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // Returns once the exit clean-up has run and the clipboard has been handed over.
    int status = qs::runQingsuo(argc, argv);
    // Worker threads are never joined and may still be blocked on the network. Ending here,
    // without running static destructors under them, is what lets the program end promptly.
    std::fflush(nullptr);
    std::_Exit(status);
}

/*
 * Hands the command line to runQingsuo and returns its result as the exit status.
 */
#include "app/program.h"

int main(int argc, char** argv) {
    return qs::runQingsuo(argc, argv);
}

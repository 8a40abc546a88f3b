#include "app/program.h"

namespace qs {

StartupHooks programStartupHooks() {
    StartupHooks hooks;
    return hooks;
}

WindowEvents programWindowEvents() {
    WindowEvents events;
    return events;
}

int runQingsuo(int argc, char** argv) {
    return runApplication(argc, argv, programStartupHooks(), programWindowEvents());
}

} // namespace qs

#include "app/program.h"

#include "catalogue/loading.h"
#include "search/catalogue_search.h"

namespace qs {

StartupHooks programStartupHooks() {
    StartupHooks hooks;
    hooks.loadCategoryList = loadCategoryList;
    return hooks;
}

WindowEvents programWindowEvents() {
    WindowEvents events;
    events.searchClicked = startSearch;
    return events;
}

int runQingsuo(int argc, char** argv) {
    return runApplication(argc, argv, programStartupHooks(), programWindowEvents());
}

} // namespace qs

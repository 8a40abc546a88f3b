// ui-search: the search through the real main window.

#include "bench/bench.h"

#include <cstdio>

namespace qs::bench {

int runUiSearch(const Options&) {
    std::fprintf(stderr, "qingsuo-bench: ui-search is not available in this build yet\n");
    return 1;
}

} // namespace qs::bench

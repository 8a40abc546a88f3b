// SPDX-License-Identifier: MIT
// load and search: the catalogue code without a window.

#include "bench/catalogue/bench.h"
#include "bench/catalogue/peers.h"

#include "catalogue/catalogue_store.h"
#include "catalogue/loading.h"
#include "search/entry_search.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace qs::bench {

namespace {

// Sums the sizes of the three catalogue parts 1.ini, 2.ini and 3.ini; a part that is missing or
// cannot be sized adds nothing, so the total is 0 only when none of the three can be sized, which
// runLoad takes to mean there is no catalogue.
double partBytes(const std::string& dir) {
    double total = 0;
    for (const char* name : {"/1.ini", "/2.ini", "/3.ini"}) {
        std::error_code error;
        const auto size = std::filesystem::file_size(dir + name, error);
        if (!error) total += static_cast<double>(size);
    }
    return total;
}

// The plain catalogue in a file of its own, for the peer to read.
std::string writePlainCopy(const Text& catalogue) {
    // mkstemp replaces the six X's with a unique suffix and creates the file, so two runs never
    // share a name; the descriptor is closed at once and the file is reopened as a binary stream
    // to write the text, and an empty path means the file could not be made.
    std::string path = (std::filesystem::temp_directory_path() / "qingsuo-bench-XXXXXX").string();
    const int fd = mkstemp(path.data());
    if (fd < 0) return {};
    close(fd);
    std::ofstream(path, std::ios::binary)
        .write(catalogue.data(), static_cast<std::streamsize>(catalogue.size()));
    return path;
}

} // namespace

int runLoad(const Options& options) {
    const double bytes = partBytes(options.dir);
    if (bytes == 0) {
        std::fprintf(stderr, "qingsuo-bench: no catalogue parts in %s\n", options.dir.c_str());
        return 1;
    }
    CatalogueStore store;
    std::vector<double> times;
    // Every run loads into the same store, and the size printed after the loop is that of whatever
    // the last load left there.
    for (int i = 0; i < options.repeat; ++i) {
        const auto start = std::chrono::steady_clock::now();
        loadCatalogue(options.dir, store);
        times.push_back(millisecondsSince(start));
    }
    // With the default repeat of 5 the median is the third of the five sorted times; load_rate
    // divides the part bytes by it, so 300 MB of parts loaded in 1500 ms gives 200 MB/s.
    const double ms = median(times);
    figure("catalogue_size", static_cast<double>(store.current()->size()) / 1e6, "MB");
    figure("load_time", ms, "ms");
    figure("load_rate", bytes / 1e6 / (ms / 1000), "MB/s");
    if (options.peer) figure("openssl_des_ecb_single_core", opensslDesEcbMbPerSecond(), "MB/s");
    return 0;
}

int runSearch(const Options& options) {
    CatalogueStore store;
    loadCatalogue(options.dir, store);
    const CatalogueText catalogue = store.current();
    const Text selector = selectorFor(options);
    const SearchMode mode = searchModeFor(selector);
    const SearchTexts texts{selector, options.text};
    std::vector<double> times;
    long hits = 0;
    std::size_t fieldBytes = 0;
    for (int i = 0; i < options.repeat; ++i) {
        // Reset on each run, so search_hits is the count of a single search rather than the sum
        // over all the repeats.
        hits = 0;
        const auto start = std::chrono::steady_clock::now();
        // The search the window and the command line run, fields and all.
        searchCatalogue(
            *catalogue, mode, [&] { return texts; },
            [&](const CatalogueEntry& entry) {
                fieldBytes += entry.name.size() + entry.code.size() + entry.cover.size();
                ++hits;
            });
        times.push_back(millisecondsSince(start));
    }
    const double ms = median(times);
    figure("catalogue_size", static_cast<double>(catalogue->size()) / 1e6, "MB");
    figure("search_hits", static_cast<double>(hits), "records");
    figure("search_time", ms, "ms");
    if (options.peer) {
        const std::string plain = writePlainCopy(*catalogue);
        // In category mode with an empty --text, grep looks for the category name instead, so the
        // peer counts the lines that hold it.
        const Text grepText = options.text.empty() ? options.category : options.text;
        std::vector<double> grepTimes;
        long lines = 0;
        for (int i = 0; i < options.repeat; ++i) grepTimes.push_back(timeGrep(grepText, plain, &lines));
        std::filesystem::remove(plain);
        const double grepMs = median(grepTimes);
        figure("grep_lines", static_cast<double>(lines), "lines");
        figure("grep_time", grepMs, "ms");
        // Above 1 the search took longer than grep over the same plain text; 120 ms against 40 ms
        // prints 3.
        figure("search_to_grep", ms / grepMs, "ratio");
    }
    (void)fieldBytes;
    return 0;
}

} // namespace qs::bench

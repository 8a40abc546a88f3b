// SPDX-License-Identifier: MIT
// Figures for a lookup over several sources: the built-in site beside the local services' sites
// B and C as defined in dist/sources/, C hanging (it takes the request and never answers). How
// long until the built-in site's files are there, against the built-in site asked alone as
// before, and until the last verdict (C's time-out).
// Usage: source_lookup_bench [rounds, default 5] [C's time-out in seconds, default 2]

#include "catalogue/data_file.h"
#include "platform/codepage.h"
#include "platform/environment.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/shipped_sources.h"
#include "tests/support/temp_folder.h"
#include "tests/support/trusted_services.h"
#include "torrent/source_lookup.h"
#include "torrent/torrent_lookup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

using namespace qs;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void print(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-52s median %8.1f ms   min %8.1f ms   max %8.1f ms\n", what, ms[ms.size() / 2], ms.front(),
                ms.back());
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int hangSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    test::TempFolder folder;
    test::writeCatalogue(folder.path() / "catalogue", 50);
    services::ServicesOptions options;
    options.updatePort = options.sharePort = options.torrentPort = 0;
    options.catalogueFolder = (folder.path() / "catalogue").string();
    options.siteCFault.kind = services::SiteFault::Hang;
    services::LocalServices services(options);
    std::string error;
    if (!services.start(&error)) {
        std::fprintf(stderr, "source_lookup_bench: the services did not start: %s\n", error.c_str());
        return 1;
    }
    Environment environment = test::servicesEnvironment(services);
    environment.configHome = (folder.path() / "config").string();
    test::writeShippedSources(services, environment.configHome);
    // C's time-out shortened so a round ends soon.
    const std::string siteC = (folder.path() / "config" / "qingsuo" / "sources" / "site-c.json").string();
    const std::string json =
        std::regex_replace(test::shippedSourceDefinition("site-c.json", services),
                           std::regex("\"timeout\": *[0-9]+"), "\"timeout\": " + std::to_string(hangSeconds));
    std::ofstream(siteC, std::ios::binary) << json;
    const Text code = *services.knownCodes().begin();
    const std::vector<SourceFile> sources = sourcesToAsk(environment);

    std::printf("source_lookup_bench: %d rounds, code %s, sources: built-in", rounds, code.c_str());
    for (const SourceFile& s : sources) std::printf(", %s", s.fileName.c_str());
    std::printf(" (site C hangs, time-out %d s)\n", hangSeconds);

    // The same two sources at addresses that refuse at once: what asking them costs the built-in
    // site without their TLS handshakes competing for the machine's cores.
    std::vector<SourceFile> refusing = sources;
    for (SourceFile& s : refusing)
        if (s.parsed.ok())
            for (std::string& url : s.parsed.definition->search) url = "http://127.0.0.1:1/{code}";

    std::vector<double> alone, builtIn, last, besideRefusing;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        const LookupResult result = lookupTorrents(code, environment);
        alone.push_back(msSince(start));
        if (!result.resultPage)
            std::fprintf(stderr, "source_lookup_bench: the built-in site gave no result page\n");

        std::mutex lock;
        double builtInMs = 0;
        std::string verdicts;
        start = Clock::now();
        lookupAllSources(code, environment, sources, nullptr, [&](const SourceReport& r) {
            std::lock_guard l(lock);
            if (r.slot == 0) builtInMs = msSince(start);
            verdicts += " " + r.name + ": " + r.verdict.text() + ";";
        });
        last.push_back(msSince(start));
        builtIn.push_back(builtInMs);

        start = Clock::now();
        lookupAllSources(code, environment, refusing, nullptr, [&](const SourceReport& r) {
            if (r.slot == 0) besideRefusing.push_back(msSince(start));
        });
        if (round == 0) std::printf("verdicts:%s\n", verdicts.c_str());
    }
    print("the built-in site alone, as before", alone);
    print("the built-in site's files, beside B and hanging C", builtIn);
    print("the last verdict (C's time-out)", last);
    print("the built-in site's files, beside two refusing sources", besideRefusing);
    return 0;
}

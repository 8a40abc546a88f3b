// SPDX-License-Identifier: MIT
// qingsuo-bench: how fast a catalogue loads and is searched, each figure beside a peer run in
// the same process so the machine's load of the moment affects both alike.
//   qingsuo-bench load DIR
//   qingsuo-bench search DIR --mode keyword|advanced|category --text T [--category C]
//   qingsuo-bench ui-search DIR --mode ... --text T [--category C]
// Texts are given in UTF-8 and searched for in GBK. --repeat N sets the runs per figure,
// --no-peer skips the peers.

#include "bench/catalogue/bench.h"

#include "platform/codepage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace qs::bench {

Text selectorFor(const Options& options) {
    if (options.mode == "keyword") return gbk("关键词");
    if (options.mode == "advanced") return gbk("高级查找");
    return options.category;
}

void figure(const char* name, double value, const char* unit) {
    std::printf("%s: %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

namespace {
double statusFieldMb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0) return std::atof(line.c_str() + length) / 1024.0;
    return 0;
}
} // namespace

double peakRssMb() {
    return statusFieldMb("VmHWM:");
}
double currentRssMb() {
    return statusFieldMb("VmRSS:");
}

} // namespace qs::bench

namespace {

int usage() {
    std::fprintf(stderr, "usage: qingsuo-bench load DIR [--no-peer]\n"
                         "       qingsuo-bench search DIR --mode keyword|advanced|category --text T "
                         "[--category C] [--repeat N] [--no-peer]\n"
                         "       qingsuo-bench ui-search DIR --mode keyword|advanced|category --text T "
                         "[--category C]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace qs::bench;
    if (argc < 3) return usage();
    const std::string command = argv[1];
    Options options;
    options.dir = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--mode" && hasValue)
            options.mode = argv[++i];
        else if (arg == "--text" && hasValue)
            options.text = qs::gbk(argv[++i]);
        else if (arg == "--category" && hasValue)
            options.category = qs::gbk(argv[++i]);
        else if (arg == "--repeat" && hasValue)
            options.repeat = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--no-peer")
            options.peer = false;
        else
            return usage();
    }
    if (options.mode != "keyword" && options.mode != "advanced" && options.mode != "category") return usage();
    if (command == "load") return runLoad(options);
    if (command == "search") return runSearch(options);
    if (command == "ui-search") return runUiSearch(options);
    return usage();
}

// SPDX-License-Identifier: MIT
#pragma once
// Shared pieces of the benchmark commands.

#include "core/text.h"

#include <chrono>
#include <string>
#include <vector>

namespace qs::bench {

struct Options {
    std::string dir;
    std::string mode = "advanced"; // keyword | advanced | category
    Text text;                     // GBK
    Text category;                 // GBK, category mode only
    int repeat = 5;
    bool peer = true;
};

// The selector text that puts the search into the chosen mode.
Text selectorFor(const Options& options);

// One `name: value unit` line.
void figure(const char* name, double value, const char* unit);

double millisecondsSince(std::chrono::steady_clock::time_point start);
double median(std::vector<double> values);

// The peak resident set size of this process so far, in MB.
double peakRssMb();
// The resident set size of this process now, in MB.
double currentRssMb();

int runLoad(const Options& options);
int runSearch(const Options& options);
int runUiSearch(const Options& options);

} // namespace qs::bench

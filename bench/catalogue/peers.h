// SPDX-License-Identifier: MIT
#pragma once
// The programs the figures are held against, run as child processes.

#include <string>

namespace qs::bench {

// Wall time in ms of `LC_ALL=C grep -F -c -- text file`; *count gets grep's line count.
double timeGrep(const std::string& text, const std::string& file, long* count);

// Single-core DES-ECB throughput of `openssl speed` in MB/s, 0 when it cannot be run.
double opensslDesEcbMbPerSecond();

} // namespace qs::bench

// SPDX-License-Identifier: MIT
#pragma once
// The program without a window: a search of the catalogue or a torrent lookup answered on
// standard output, for a shell and the tools it pipes into.
//
//   qingsuo --search TEXT [--mode MODE]   one line per hit: code, a tab, the display name
//   qingsuo --lookup CODE                 one line per file: magnet link, a tab, the file title
//                                         (a tab and the source's name too when the user has
//                                         sources of their own, whose verdicts go to stderr)
//   qingsuo --test-source FILE CODE       one source's verdict, then its files
//   qingsuo --help
//
// The search is the window's own (the same search over the same catalogue folder); the lookup
// sends the window's request. No display is needed, no window is made, no version is checked.

#include <iosfwd>
#include <string>
#include <vector>

namespace qs {

struct Environment;

// Whether the arguments ask for the command line (--search, --lookup, --test-source, --mode or --help among
// them); anything else starts the window, which leaves the toolkit's own options to it.
bool isCommandLine(int argc, char** argv);

// Exit statuses: 0 something was found (listed), 1 nothing was, 2 a usage error or no catalogue.
inline constexpr int kFound = 0;
inline constexpr int kNothingFound = 1;
inline constexpr int kUsageError = 2;

// Runs the command line with the program's environment; texts are read as UTF-8 from the locale
// and written as UTF-8.
int runCommandLine(int argc, char** argv);
// The same with a given environment and streams (arguments as UTF-8, without the program name).
int runCommandLine(const std::vector<std::string>& arguments, const Environment& environment,
                   std::ostream& out, std::ostream& err);

} // namespace qs

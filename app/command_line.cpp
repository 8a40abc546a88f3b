// SPDX-License-Identifier: MIT
#include "app/command_line.h"

#include "app/program_environment.h"

#include "catalogue/catalogue_store.h"
#include "catalogue/loading.h"
#include "platform/codepage.h"
#include "platform/environment.h"
#include "search/entry_search.h"
#include "torrent/marks.h"
#include "torrent/merged_files.h"
#include "torrent/source_backoff.h"
#include "torrent/source_definition.h"
#include "torrent/source_folders.h"
#include "torrent/source_lookup.h"
#include "torrent/torrent_lookup.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

namespace qs {
namespace {

// Printed whole on standard output for --help, and on standard error after the reason a parse
// failed; the statuses it lists are kFound, kNothingFound and kUsageError.
constexpr const char* kUsage =
    "Usage: qingsuo                              open the window\n"
    "       qingsuo --search TEXT [--mode MODE]  search the catalogue, one hit a line:\n"
    "                                            code, a tab, the title\n"
    "       qingsuo --lookup CODE                ask the torrent site for CODE, one file a line:\n"
    "                                            magnet link, a tab, the file's title\n"
    "                                            (and, with sources of your own, a tab and the\n"
    "                                            source's name; each source's verdict on\n"
    "                                            standard error: name, a tab, the verdict)\n"
    "       qingsuo --test-source FILE CODE      ask the source FILE defines for CODE: its\n"
    "                                            verdict (name, a tab, the verdict), then its\n"
    "                                            files as --lookup prints them\n"
    "       qingsuo --help                       this text\n"
    "\n"
    "MODE is 关键词 (the default: TEXT in the title), 高级查找 (TEXT anywhere in the entry) or a\n"
    "category of the catalogue's key.ini (entries of that category holding TEXT). --search reads\n"
    "the catalogue the window reads; one start of the window downloads it.\n"
    "\n"
    "Sources of your own are JSON files in $XDG_CONFIG_HOME/qingsuo/sources (see qingsuo(1)).\n"
    "Verdicts: ok N, no-results, layout-changed, blocked, http NNN, timeout, network, too-large,\n"
    "backed-off, bad-definition.\n"
    "\n"
    "Exit status: 0 when something was found, 1 when nothing was, 2 on a usage error or when\n"
    "there is no catalogue. --test-source: 0 for ok, 1 for any other verdict, 2 for\n"
    "bad-definition (the reason on standard error) or a usage error.\n"
    "\n"
    "Example: qingsuo --search 萤火虫 | cut -f1 | xargs -n1 qingsuo --lookup\n";

// What the arguments ask for.
struct Command {
    // Help is the default, and parse returns it unchanged when --help or -h appears.
    enum class Kind { Help, Search, Lookup, TestSource } kind = Kind::Help;
    std::string text; // the search text or the code, UTF-8
    std::string file; // --test-source: the definition file
    // Set only by --mode, which parse accepts only together with --search; unset means the title
    // search.
    std::optional<std::string> mode;
};

// The command the arguments make, or the reason they make none.
std::optional<Command> parse(const std::vector<std::string>& arguments, std::string* problem) {
    Command command;
    // Each option is collected on its own first, so repeats and conflicts are judged once the
    // whole list is read, whatever the order of the arguments.
    std::optional<std::string> search, lookup, testFile, testCode;
    bool help = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // Takes the argument after option a as its value and moves i past it. A second use of the
        // same option, or the option as the last argument, fails with the reason in *problem. A
        // value that starts with -- is still taken as the value.
        auto value = [&](std::optional<std::string>& into) {
            if (into) {
                *problem = a + " is given twice";
                return false;
            }
            if (i + 1 >= arguments.size()) {
                *problem = a + " needs a value";
                return false;
            }
            into = arguments[++i];
            return true;
        };
        if (a == "--search") {
            if (!value(search)) return std::nullopt;
        } else if (a == "--lookup") {
            if (!value(lookup)) return std::nullopt;
        } else if (a == "--test-source") {
            // Takes two values, so it cannot use value(); repeats are caught through testFile
            // alone.
            if (testFile) {
                *problem = a + " is given twice";
                return std::nullopt;
            }
            // With i at the option, i + 1 and i + 2 must exist: among five arguments, the option
            // at index 3 fails because 3 + 2 = 5.
            if (i + 2 >= arguments.size()) {
                *problem = a + " needs a file and a code";
                return std::nullopt;
            }
            testFile = arguments[++i];
            testCode = arguments[++i];
        } else if (a == "--mode") {
            if (!value(command.mode)) return std::nullopt;
        } else if (a == "--help" || a == "-h") {
            help = true;
        } else {
            *problem = "unknown argument " + a;
            return std::nullopt;
        }
    }
    // --help outweighs any conflict among the options read, but an unknown argument or a missing
    // value has already failed inside the loop.
    if (help) return command;
    // Counts the present options; two or more of the three is a usage error.
    if ((search ? 1 : 0) + (lookup ? 1 : 0) + (testFile ? 1 : 0) > 1) {
        *problem = "--search, --lookup and --test-source cannot be given together";
        return std::nullopt;
    }
    // --mode with --lookup or --test-source, or on its own, is refused here.
    if (command.mode && !search) {
        *problem = "--mode goes with --search";
        return std::nullopt;
    }
    // An empty search text passes; only the codes of --lookup and --test-source must be non-empty.
    if (search) {
        command.kind = Command::Kind::Search;
        command.text = *search;
    } else if (lookup) {
        if (lookup->empty()) {
            *problem = "--lookup needs a code";
            return std::nullopt;
        }
        command.kind = Command::Kind::Lookup;
        command.text = *lookup;
    } else if (testFile) {
        if (testCode->empty()) {
            *problem = "--test-source needs a code";
            return std::nullopt;
        }
        command.kind = Command::Kind::TestSource;
        command.file = *testFile;
        command.text = *testCode;
    } else {
        *problem = "nothing asked for";
        return std::nullopt;
    }
    return command;
}

// The catalogue's texts are GBK; they pass through UTF-16 to reach UTF-8 for output.
std::string toUtf8(std::string_view gbkText) {
    return encodeFromUtf16(gbkToUtf16(gbkText), kUtf8);
}

// A UTF-8 text as one field of a tab-separated line: the line's own separators inside it become
// spaces.
std::string utf8Field(std::string text) {
    // A tab, newline or carriage return inside a field would split the line or shift the columns
    // that cut -f reads, so each becomes a space.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

// A GBK text as one field of such a line.
std::string field(std::string_view gbkText) {
    return utf8Field(toUtf8(gbkText));
}

int search(const Command& command, const Environment& environment, std::ostream& out, std::ostream& err) {
    const std::string folder = environment.catalogueFolder();
    // A missing catalogue gives status 2, the same as a usage error, and nothing is loaded.
    if (!hasCatalogue(folder)) {
        err << "qingsuo: there is no catalogue in " << folder << " (" << kCatalogueParts[0]
            << " is missing); one start of the program, qingsuo without arguments, downloads it\n";
        return kUsageError;
    }
    static const Text keyword = gbk("关键词");
    // The mode arrives as UTF-8 and is made GBK, the encoding the category list from key.ini is
    // compared in.
    const Text selector = command.mode ? gbk(*command.mode) : keyword;
    const SearchMode mode = searchModeFor(selector);
    // A selector that searchModeFor treats as a category must appear in key.ini; any other one is
    // a usage error, found before the catalogue is loaded.
    if (mode == SearchMode::Category) {
        const TextList categories = readCategoryList(folder + "/key.ini");
        if (std::find(categories.begin(), categories.end(), selector) == categories.end()) {
            err << "qingsuo: unknown mode " << *command.mode << ": give 关键词, 高级查找 or a category of "
                << folder << "/key.ini\n";
            return kUsageError;
        }
    }
    CatalogueStore store;
    loadCatalogue(folder, store);
    // The search runs over the store's current text after loadCatalogue has filled it.
    const CatalogueText catalogue = store.current();
    const Text text = gbk(command.text);
    const SearchTexts texts{selector, text};
    // Each hit is printed as it is found, as code and name; the returned count alone chooses the
    // exit status.
    const int found = searchCatalogue(
        *catalogue, mode, [&] { return texts; },
        [&](const CatalogueEntry& entry) { out << field(entry.code) << '\t' << field(entry.name) << '\n'; });
    // Flushed before returning, so the lines reach a pipe before the status does.
    out.flush();
    return found > 0 ? kFound : kNothingFound;
}

void printFile(const TorrentFile& file, const std::string& source, std::ostream& out) {
    // The source name is UTF-8 already, so it only has its separators replaced.
    out << field(magnetUri(file.infoHash)) << '\t' << field(file.title) << '\t' << utf8Field(source) << '\n';
}

// The lookup over the built-in site and the user's sources, as the window makes it: every file
// once, in the window's order, then each source's verdict.
int lookupAll(const Text& code, const std::vector<SourceFile>& sources, const Environment& environment,
              std::ostream& out, std::ostream& err) {
    // The back-off state comes from the environment's state file, the one programEnvironment also
    // names for the window.
    SourceBackoff backoff(environment.sourceStateFile);
    // One slot per user source plus one, indexed by each report's slot; the window treats slot 0
    // as the built-in site.
    std::vector<SourceReport> reports(sources.size() + 1);
    lookupAllSources(code, environment, sources, &backoff,
                     [&](const SourceReport& r) { reports[static_cast<std::size_t>(r.slot)] = r; });
    MergedFiles merged(static_cast<int>(reports.size()));
    // Merged in slot order after every report is in, so the printed order does not depend on which
    // source answered first.
    for (const SourceReport& r : reports) merged.add(r.slot, r.files);
    for (const MergedFiles::Listed& listed : merged.files())
        printFile(listed.file, reports[static_cast<std::size_t>(listed.slot)].name, out);
    out.flush();
    // The verdicts go to standard error once the files are flushed, one line for each slot, the
    // built-in site's included.
    for (const SourceReport& r : reports)
        err << utf8Field(r.name) << '\t' << utf8Field(r.verdict.text()) << '\n';
    return merged.count() > 0 ? kFound : kNothingFound;
}

// One definition tried: backing off is ignored and nothing is recorded, so a trial neither waits
// for the window's pause nor puts the window's source into one.
int testSource(const Command& command, const Environment& environment, std::ostream& out, std::ostream& err) {
    // Read in binary, so the definition's bytes reach the parser unchanged.
    std::ifstream in(command.file, std::ios::binary);
    if (!in) {
        err << "qingsuo: cannot read " << command.file << "\n";
        // An unreadable file still gets its verdict line on standard output under its bare file
        // name, then status 2.
        out << utf8Field(std::filesystem::path(command.file).filename().string()) << "\tbad-definition\n";
        return kUsageError;
    }
    // The whole file goes into one string for the parser.
    const std::string json((std::istreambuf_iterator<char>(in)), {});
    const ParsedDefinition parsed = parseSourceDefinition(json);
    if (!parsed.ok()) {
        out << utf8Field(std::filesystem::path(command.file).filename().string()) << "\tbad-definition\n";
        err << "qingsuo: " << command.file << ": " << parsed.error.text() << "\n";
        return kUsageError;
    }
    // The code is made GBK, as for --lookup, and only this definition is asked.
    const SourceReport report = askSource(*parsed.definition, gbk(command.text), environment);
    out << utf8Field(report.name) << '\t' << utf8Field(report.verdict.text()) << '\n';
    for (const TorrentFile& file : report.files) printFile(file, report.name, out);
    out.flush();
    // The address asked and any detail go only to standard error, so standard output keeps the
    // verdict line followed by file lines.
    if (!report.url.empty()) err << "qingsuo: asked " << report.url << "\n";
    if (!report.detail.empty()) err << "qingsuo: " << report.detail << "\n";
    // Only an ok verdict gives 0; no-results and every failure give 1.
    return report.verdict.kind == VerdictKind::Ok ? kFound : kNothingFound;
}

int lookup(const Command& command, const Environment& environment, std::ostream& out, std::ostream& err) {
    // With no sources of the user's own, the output keeps two columns and prints no verdicts.
    const std::vector<SourceFile> sources = sourcesToAsk(environment);
    // With the built-in site alone, the lines are what they have always been.
    if (!sources.empty()) return lookupAll(gbk(command.text), sources, environment, out, err);
    const LookupResult result = lookupTorrents(gbk(command.text), environment);
    for (const TorrentFile& file : result.files)
        out << field(magnetUri(file.infoHash)) << '\t' << field(file.title) << '\n';
    out.flush();
    // A missing result page is noted on standard error, but the status still depends only on
    // whether files were listed.
    if (!result.resultPage)
        err << "qingsuo: the torrent site " << environment.hosts.torrent << " gave no result page for "
            << command.text << "\n";
    return result.files.empty() ? kNothingFound : kFound;
}

} // namespace

// Only looks for the option words anywhere in argv and validates nothing: --mode alone picks the
// command line, where parse then refuses it, and any toolkit option beside these words fails there
// as an unknown argument.
bool isCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--search" || a == "--lookup" || a == "--test-source" || a == "--mode" || a == "--help" ||
            a == "-h")
            return true;
    }
    return false;
}

int runCommandLine(const std::vector<std::string>& arguments, const Environment& environment,
                   std::ostream& out, std::ostream& err) {
    std::string problem;
    // On failure, problem holds the reason parse set.
    const std::optional<Command> command = parse(arguments, &problem);
    if (!command) {
        // The reason, a blank line and then the usage.
        err << "qingsuo: " << problem << "\n\n" << kUsage;
        return kUsageError;
    }
    switch (command->kind) {
    case Command::Kind::Help:
        out << kUsage;
        // Asking for help counts as success.
        return kFound;
    case Command::Kind::Search:
        return search(*command, environment, out, err);
    case Command::Kind::Lookup:
        return lookup(*command, environment, out, err);
    case Command::Kind::TestSource:
        return testSource(*command, environment, out, err);
    }
    // Reached only with a kind outside the four.
    return kUsageError;
}

int runCommandLine(int argc, char** argv) {
    // Qt Core for the arguments in the locale's encoding and the user's data folder; no display.
    QCoreApplication application(argc, argv);
    std::vector<std::string> arguments;
    const QStringList given = QCoreApplication::arguments();
    // Index 0, the program name, is skipped; toStdString gives UTF-8.
    for (qsizetype i = 1; i < given.size(); ++i) arguments.push_back(given[i].toStdString());
    return runCommandLine(arguments, programEnvironment(), std::cout, std::cerr);
}

} // namespace qs

// SPDX-License-Identifier: MIT
// qingsuo-services: the update server, file-sharing service, archive host, torrent search site
// (and two more for the sources defined as data) and cover host on 127.0.0.1, so the program runs
// whole on one machine. Prints one line "ready update=HOST share=HOST torrent=HOST site-b=HOST
// site-c=HOST site-c-refusing=HOST" once every port listens, then serves until SIGINT or SIGTERM.

#include "tools/services/local_services.h"

#include <QCoreApplication>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

using qs::services::ArchiveFault;
using qs::services::EndlessAnswer;
using qs::services::ServicesOptions;
using qs::services::SiteFault;
using qs::services::SiteFaultOption;

// Printed alone for an unknown argument (exit 2) or for --help and -h (exit 0), and after the
// message for a missing value (exit 2).
const char* kUsage = R"(usage: qingsuo-services [options]
  --catalogue DIR        catalogue folder (key.ini, 1.ini, 2.ini, 3.ini) to serve as Y1.zip;
                         without it (and without --records) /Y1.zip answers 404 and the
                         torrent site knows no code
  --records N            no folder: serve a sample catalogue of N records made at start
  --seed S               the sample catalogue's seed, default 1
  --update-port N        update server, archive and cover host (HTTP), default 18080; 0 any
  --share-port N         file-sharing service (HTTPS), default 18443; 0 any
  --torrent-port N       torrent search site (HTTPS), default 18444; 0 any
  --site-b-port N        torrent site B (HTTPS, UTF-8, magnet links), default the torrent
                         site's port + 1 (18445), any when the torrent site's is 0
  --site-c-port N        torrent site C (HTTPS, GBK, base32 hashes), default torrent + 2
  --site-c-refusing-port N
                         site C's first address, which refuses every connection; default
                         torrent + 3
  --ca-out FILE          write the certificate authority (PEM) the HTTPS services use
  --ready-file FILE      write the ready line there too
  --version-marker TEXT  body of /i.txt, default "2"; \r \n \t \xHH are escapes
  --stall-version        /i.txt never answers
  --file-id ID           the archive's id on the sharing service (/BC.txt)
  --https-link           the sharing page links the archive over https
  --archive-link LINK    the sharing page's download call holds LINK instead
  --archive-fault KIND   stall | drop | broken | long-name (an entry named by 4096 bytes
                         comes before the parts)
  --archive-rate N       send the archive at N bytes per second
  --archive-seconds S    send the archive at a rate that takes about S seconds
  --torrent-delay MS     answer each torrent search page after MS milliseconds
  --unknown-code CODE    the torrent site knows nothing of this catalogue code (repeatable)
  --torrent-cookie TEXT  every torrent site answer sets this cookie (Set-Cookie: TEXT);
                         escapes as for --version-marker
  --endless WHAT         version | torrent | cover | archive: that answer never ends
                         (repeatable)
  --site-b-fault KIND    hang (never answers) | captcha (a block page) | layout (the files in
                         markup of another shape) | NNN (that HTTP status, e.g. 403, 429, 503)
  --site-c-fault KIND    the same for site C
  --log-requests         print one line per request: SERVICE METHOD TARGET STATUS (as sent)
)";

// Decodes \r, \n and \t; \xHH takes exactly two hex digits; any other escaped character stands for
// itself, so "\\" gives one backslash. For example, "2\r\n" becomes '2', CR, LF. A lone trailing
// backslash is kept as is.
std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char c = text[++i];
            // With fewer than two hex digits after it, 'x' drops to the line below and is output
            // as itself, so "\x4" gives "x4".
            if (c == 'x' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
                continue;
            }
            out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += text[i];
        }
    }
    return out;
}

// "hang", "captcha", "layout" or an HTTP status from 100 to 599.
bool parseSiteFault(const std::string& text, SiteFaultOption* fault) {
    // The other three kinds change only `kind`. The three-digit test runs first, so "99", "1000"
    // and "+50" fail. For three digits, comparing strings orders them as numbers.
    if (text == "hang")
        fault->kind = SiteFault::Hang;
    else if (text == "captcha")
        fault->kind = SiteFault::Captcha;
    else if (text == "layout")
        fault->kind = SiteFault::Layout;
    else if (text.size() == 3 && std::isdigit(static_cast<unsigned char>(text[0])) &&
             std::isdigit(static_cast<unsigned char>(text[1])) &&
             std::isdigit(static_cast<unsigned char>(text[2])) && text >= "100" && text <= "599")
        *fault = {SiteFault::Status, std::stoi(text)};
    else
        return false;
    return true;
}

// Writes to "path.tmp" first, then renames. A reader polling `path` thus finds either nothing or
// the whole content, and rename replaces an existing file.
bool writeFile(const std::string& path, const std::string& content) {
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary);
        out << content;
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    return !ec;
}

} // namespace

int main(int argc, char** argv) {
    ServicesOptions options;
    std::string caOut, readyFile;
    // Options may come in any order. A repeated option overrides the earlier one, except
    // --unknown-code and --endless, which add to a set.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument as this option's value. When none is left, it prints a message
        // and the usage and exits with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "qingsuo-services: " << arg << " needs a value\n" << kUsage;
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--catalogue")
            options.catalogueFolder = value();
        else if (arg == "--records")
            options.sampleRecords = std::stoi(value());
        else if (arg == "--seed")
            options.sampleSeed = static_cast<unsigned>(std::stoul(value()));
        else if (arg == "--update-port")
            options.updatePort = std::stoi(value());
        else if (arg == "--share-port")
            options.sharePort = std::stoi(value());
        else if (arg == "--torrent-port")
            options.torrentPort = std::stoi(value());
        else if (arg == "--site-b-port")
            options.siteBPort = std::stoi(value());
        else if (arg == "--site-c-port")
            options.siteCPort = std::stoi(value());
        else if (arg == "--site-c-refusing-port")
            options.siteCRefusingPort = std::stoi(value());
        else if (arg == "--site-b-fault" || arg == "--site-c-fault") {
            const std::string kind = value();
            // One parser serves both sites; the option's name chooses which fault it fills.
            if (!parseSiteFault(kind, arg == "--site-b-fault" ? &options.siteBFault : &options.siteCFault)) {
                std::cerr << "qingsuo-services: unknown site fault '" << kind << "'\n";
                return 2;
            }
        } else if (arg == "--ca-out")
            caOut = value();
        else if (arg == "--ready-file")
            readyFile = value();
        else if (arg == "--version-marker")
            options.versionMarker = unescape(value());
        else if (arg == "--stall-version")
            options.stallVersion = true;
        else if (arg == "--file-id")
            options.fileId = value();
        else if (arg == "--https-link")
            options.httpsLink = true;
        else if (arg == "--archive-link")
            options.archiveLink = value();
        else if (arg == "--archive-rate")
            options.archiveRate = std::stol(value());
        else if (arg == "--archive-seconds")
            options.archiveSeconds = std::stod(value());
        else if (arg == "--torrent-delay")
            options.torrentDelayMs = std::stoi(value());
        else if (arg == "--unknown-code")
            options.unknownCodes.insert(value());
        else if (arg == "--torrent-cookie")
            options.torrentCookie = unescape(value());
        else if (arg == "--endless") {
            const std::string what = value();
            const std::pair<const char*, EndlessAnswer> answers[] = {
                {"version", EndlessAnswer::VersionMarker},
                {"torrent", EndlessAnswer::TorrentPage},
                {"cover", EndlessAnswer::Cover},
                {"archive", EndlessAnswer::Archive}};
            bool known = false;
            // The whole table is scanned even after a match; an unmatched name ends the program
            // with status 2.
            for (const auto& [name, answer] : answers)
                if (what == name) {
                    options.endless.insert(answer);
                    known = true;
                }
            if (!known) {
                std::cerr << "qingsuo-services: unknown endless answer '" << what << "'\n";
                return 2;
            }
        } else if (arg == "--log-requests")
            options.logRequests = true;
        else if (arg == "--archive-fault") {
            std::string kind = value();
            if (kind == "stall")
                options.archiveFault = ArchiveFault::Stall;
            else if (kind == "drop")
                options.archiveFault = ArchiveFault::Drop;
            else if (kind == "broken")
                options.archiveFault = ArchiveFault::Broken;
            else if (kind == "long-name")
                options.archiveFault = ArchiveFault::LongName;
            else {
                std::cerr << "qingsuo-services: unknown archive fault '" << kind << "'\n";
                return 2;
            }
        } else {
            // Anything unrecognised, positional arguments included, ends here.
            std::cerr << kUsage;
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }

    // Signals are taken by sigwait below, so block them before any thread starts.
    sigset_t stopSignals;
    // The threads started later inherit this blocked mask, so SIGINT and SIGTERM stay pending for
    // sigwait instead of ending the process.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Created before the services, so it exists while they build their answers.
    QCoreApplication application(argc, argv); // image plugins for the cover pictures
    qs::services::LocalServices services(options);
    std::string error;
    // On failure, `error` holds the reason and the program exits with status 1 before printing the
    // ready line.
    if (!services.start(&error)) {
        std::cerr << "qingsuo-services: " << error << "\n";
        return 1;
    }
    // The CA file is written before the ready line, so a client that waits for that line can
    // already read it.
    if (!caOut.empty() && !writeFile(caOut, services.caPem())) {
        std::cerr << "qingsuo-services: cannot write " << caOut << "\n";
        return 1;
    }
    // The hosts come from the started services rather than from the options.
    std::string ready = "ready update=" + services.updateHost() + " share=" + services.shareHost() +
                        " torrent=" + services.torrentHost() + " site-b=" + services.siteBHost() +
                        " site-c=" + services.siteCHost() +
                        " site-c-refusing=" + services.siteCRefusingHost() + "\n";
    // The write's result is not checked; the line goes to standard output either way.
    if (!readyFile.empty()) writeFile(readyFile, ready);
    // Flushed at once, so a parent reading a pipe sees the line without waiting for the buffer to
    // fill.
    std::cout << ready << std::flush;

    int received = 0;
    // Blocks until either signal arrives; `received` names which one, but both lead to the same
    // stop and exit status 0.
    sigwait(&stopSignals, &received);
    services.stop();
    return 0;
}

// SPDX-License-Identifier: MIT
#pragma once
// The remote services the program talks to, played on 127.0.0.1 by one object so the whole
// program runs on a machine with no internet:
//   update server (HTTP)       /i.txt the version marker, /BC.txt the archive's file id, / a home page
//   archive host (HTTP)        /Y1.zip, built at start from a catalogue folder
//   cover host (HTTP)          any path ending in .jpg or .jpeg: a JPEG made for that path
//   file-sharing service (HTTPS) /fs/<id>: a page whose download call holds the archive link
//   torrent search site (HTTPS)  /search/<code>: a result page for codes of the catalogue
//   torrent site B (HTTPS)       /torrents?search=<code>: a UTF-8 page with magnet links
//   torrent site C (HTTPS)       /cgi-bin/find?kw=<code>: a GBK page with base32 hashes, behind
//                                a first address that refuses every connection
// The archive and cover hosts share the update server's port. Fault options let tests play
// the ways a real service fails. Sites B and C are the sources defined in dist/sources/.

#include <memory>
#include <optional>
#include <set>
#include <string>

namespace qs::services {

enum class ArchiveFault {
    None,
    Stall,  // half the archive, then nothing until the services stop
    Drop,   // half the archive, then the connection is closed
    Broken, // the whole file is sent, but its end (the archive's directory) is cut off
    // The archive holds, before the parts, an entry whose name is 4096 bytes long: longer than
    // any path may be, and exactly the size of minizip's name buffer of a careless reader.
    LongName,
};

// Answers that never end: the server sends for as long as the client reads.
enum class EndlessAnswer {
    VersionMarker, // /i.txt
    TorrentPage,   // every search page
    Cover,         // every cover picture
    Archive,       // /Y1.zip
};

// How site B or C fails, for the verdicts of the sources defined as data.
enum class SiteFault {
    None,
    Hang,    // the request is taken and never answered
    Captcha, // a page that asks for a captcha, status 200
    Layout,  // the files in markup of another shape: no rows, no "nothing found" text
    Status,  // an empty answer with the status of SiteFaultOption::status (403, 429, 503, ...)
};
struct SiteFaultOption {
    SiteFault kind = SiteFault::None;
    int status = 0;
};

// A port of sites B and C taken beside the torrent site's: its port plus 1, 2 or 3, or any free
// port when the torrent site takes any free port, so runs on free ports need name no more.
inline constexpr int kBesideTorrentPort = -1;

struct ServicesOptions {
    int updatePort = 18080; // 0: any free port
    int sharePort = 18443;
    int torrentPort = 18444;
    int siteBPort = kBesideTorrentPort;         // 18445 beside the default torrent port
    int siteCPort = kBesideTorrentPort;         // 18446
    int siteCRefusingPort = kBesideTorrentPort; // 18447: held, never listened on, so it refuses
    SiteFaultOption siteBFault;
    SiteFaultOption siteCFault;
    // Folder holding the catalogue's data files (key.ini, 1.ini, 2.ini, 3.ini); the parts go
    // into the archive and their codes are the torrent site's known codes. Empty: no archive.
    std::string catalogueFolder;
    // Without a folder: a sample catalogue of this many records (0: none) made at start, its
    // covers on this services' cover host.
    int sampleRecords = 0;
    unsigned sampleSeed = 1;
    std::string versionMarker = "2";
    bool stallVersion = false; // /i.txt never answers
    std::string fileId = "qingsuo-catalogue-y1";
    bool httpsLink = false; // the sharing page links the archive over https
    // When set, the sharing page's download call holds this link instead of the archive's own
    // (a link the download manager refuses, a host that refuses the connection, ...).
    std::optional<std::string> archiveLink;
    // The HTTPS services present a certificate of an authority made for them alone, which no
    // client trusts (caPem() still names the shared one).
    bool foreignAuthority = false;
    ArchiveFault archiveFault = ArchiveFault::None;
    long archiveRate = 0;      // bytes per second, 0 for as fast as possible
    double archiveSeconds = 0; // when above 0: the archive's rate chosen to take about this long
    bool logRequests = false;  // one line "SERVICE METHOD TARGET STATUS" per request on standard output
    int torrentDelayMs = 0;    // a slow torrent site: each search page answers after this long
    // Codes of the catalogue the torrent site answers with its empty page, as it does for a
    // title nobody has shared yet.
    std::set<std::string> unknownCodes;
    std::set<EndlessAnswer> endless;
    // When set, every answer of the torrent site carries this Set-Cookie value, bytes as given.
    std::optional<std::string> torrentCookie;
};

class LocalServices {
public:
    explicit LocalServices(ServicesOptions options);
    ~LocalServices(); // stops
    LocalServices(const LocalServices&) = delete;
    LocalServices& operator=(const LocalServices&) = delete;

    // Builds the archive and the certificates and starts listening. False with *error set
    // when a port cannot be bound or the catalogue folder holds no parts.
    bool start(std::string* error);
    void stop();

    int updatePort() const;
    int sharePort() const;
    int torrentPort() const;
    int siteBPort() const;
    int siteCPort() const;
    int siteCRefusingPort() const;
    // host:port as the program's QINGSUO_*_HOST variables take them.
    std::string updateHost() const;
    std::string shareHost() const;
    std::string torrentHost() const;
    std::string siteBHost() const;
    std::string siteCHost() const;
    std::string siteCRefusingHost() const;
    // The certificate authority the HTTPS services' certificate is signed by (PEM); the same
    // for every LocalServices of one process.
    const std::string& caPem() const;
    const std::string& archive() const;
    const std::set<std::string>& knownCodes() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace qs::services

// SPDX-License-Identifier: MIT
#include "tools/services/local_services.h"

#include "platform/codepage.h"
#include "tools/sample_catalogue.h"
#include "tools/services/catalogue_archive.h"
#include "tools/services/cover_picture.h"
#include "tools/services/sharing_page.h"
#include "tools/services/source_sites.h"
#include "tools/services/test_certificates.h"
#include "tools/services/torrent_page.h"
#include "torrent/site_markup.h"

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace qs::services {
namespace {

// The identity is made on the first call and then reused for the rest of the process, so every
// LocalServices without foreignAuthority presents the same certificate and caPem() can name its
// authority.
const TlsIdentity& processIdentity() {
    static const TlsIdentity identity = makeTestCertificates();
    return identity;
}

// Loads our certificate and key into a server's TLS context.
bool useIdentity(SSL_CTX& ctx, const TlsIdentity& identity) {
    // Each PEM text is wrapped in a read-only memory BIO so that OpenSSL can parse it without a
    // file.
    BIO* certBio = BIO_new_mem_buf(identity.certPem.data(), static_cast<int>(identity.certPem.size()));
    BIO* keyBio = BIO_new_mem_buf(identity.keyPem.data(), static_cast<int>(identity.keyPem.size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    // The && chain stops at the first step that fails. SSL_CTX_check_private_key confirms that the
    // key matches the certificate.
    bool ok = cert && key && SSL_CTX_use_certificate(&ctx, cert) == 1 &&
              SSL_CTX_use_PrivateKey(&ctx, key) == 1 && SSL_CTX_check_private_key(&ctx) == 1;
    // SSL_CTX_use_certificate and SSL_CTX_use_PrivateKey take their own references, so the objects
    // read here are freed whatever the outcome. Freeing a null left by a failed read does nothing
    // in OpenSSL.
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(certBio);
    BIO_free(keyBio);
    return ok;
}

// A TCP socket bound to 127.0.0.1:port (0: any free port) that never listens: every connection
// to it is refused, and while it is held nobody else can listen there. -1 when it cannot be bound.
int holdRefusingPort(int port, int* bound) {
    // SOCK_CLOEXEC keeps the held descriptor from being inherited across exec.
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // With port 0 the kernel picks a free port at bind. getsockname then reads back the port
    // actually taken, and that port goes to *bound.
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // On either failure the socket is closed and *bound is left untouched, so ports[5] stays 0.
    if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(sock);
        return -1;
    }
    *bound = ntohs(address.sin_port);
    return sock;
}

} // namespace

// Holds the state shared by the six endpoints: the servers, their bound ports, the archive and
// codes loaded once at start, and the stopping flag that every long wait and endless answer polls.
// Handlers run on the servers' threads, which is why the cover cache and the log output each have
// a mutex.
struct LocalServices::Impl {
    ServicesOptions options;
    httplib::Server update;
    std::unique_ptr<httplib::SSLServer> share;
    std::unique_ptr<httplib::SSLServer> torrent;
    std::unique_ptr<httplib::SSLServer> siteB;
    std::unique_ptr<httplib::SSLServer> siteC;
    // The socket taken by holdRefusing. It is -1 when none is held and after stop() has closed it.
    int refusingSocket = -1;
    std::vector<std::thread> threads;
    // update, share, torrent, site B, site C, site C's refusing address
    int ports[6] = {0, 0, 0, 0, 0, 0};
    // The zip built once by loadCatalogue. When it is empty there is no catalogue, and /Y1.zip
    // answers 404.
    std::string archive;
    // The codes answered with result pages by the torrent site and by sites B and C;
    // options.unknownCodes are already removed.
    std::set<std::string> codes;
    // Set by stop() and never cleared. Server threads read it in pause() and in the endless
    // providers.
    std::atomic<bool> stopping{false};
    std::filesystem::path sampleFolder; // a catalogue made at start, removed at the end
    std::mutex coverMutex;
    std::mutex logMutex;
    // Cover JPEGs keyed by request path, each built on the first request for that path; guarded by
    // coverMutex.
    std::map<std::string, std::string> covers;

    // Sleeps in small steps; false once the services are stopping.
    bool pause(std::chrono::milliseconds length) {
        // The deadline is on the steady clock. Polling every 10 ms means stop() ends even a
        // 24-hour wait within about 10 ms.
        auto end = std::chrono::steady_clock::now() + length;
        // When stopping is already set, the loop is skipped and false comes back at once.
        while (!stopping.load()) {
            if (std::chrono::steady_clock::now() >= end) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    bool isEndless(EndlessAnswer answer) const { return options.endless.count(answer) > 0; }

    // Pieces of 64 KiB for as long as the client reads and the services run.
    void serveEndless(httplib::Response& r, const char* type) {
        // The offset is ignored and the same piece is written on every call. Returning false ends
        // the chunked stream, which happens once stopping is set or when a write fails because the
        // client went away.
        r.set_chunked_content_provider(type, [this](size_t, httplib::DataSink& sink) {
            // Static, so the 64 KiB piece is built once and shared by every endless answer.
            static const std::string piece(64 * 1024, 'z');
            return !stopping.load() && sink.write(piece.data(), piece.size());
        });
    }

    std::string archiveLink() const {
        if (options.archiveLink) return *options.archiveLink;
        return std::string(options.httpsLink ? "https" : "http") +
               "://127.0.0.1:" + std::to_string(options.httpsLink ? ports[1] : ports[0]) + "/Y1.zip";
    }

    void routeUpdate(httplib::Server& s) {
        // The endless check comes first, so it takes precedence over stallVersion and
        // versionMarker.
        s.Get("/i.txt", [this](const httplib::Request&, httplib::Response& r) {
            if (isEndless(EndlessAnswer::VersionMarker)) return serveEndless(r, "text/plain");
            if (options.stallVersion) {
                // This announces a one-byte body and never writes it. The provider blocks in
                // pause() until the services stop, then returns false to abandon the response, so
                // the client gets headers and then silence.
                r.set_content_provider(1, "text/plain", [this](size_t, size_t, httplib::DataSink&) {
                    pause(std::chrono::hours(24));
                    return false;
                });
                return;
            }
            r.set_content(options.versionMarker, "text/plain");
        });
        s.Get("/BC.txt", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content(options.fileId, "text/plain");
        });
        s.Get("/", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>青梭</title></head>"
                          "<body><h1>青梭</h1><p>最新版本的下载页面（本机服务）。</p></body></html>\n",
                          "text/html; charset=utf-8");
        });
        s.Get("/Y1.zip", [this](const httplib::Request&, httplib::Response& r) { serveArchive(r); });
        // The pattern needs at least one character before the extension and accepts all-lower or
        // all-upper extensions only, so ".Jpg" does not match.
        s.Get(R"(/.+\.(jpg|jpeg|JPG|JPEG))", [this](const httplib::Request& q, httplib::Response& r) {
            if (isEndless(EndlessAnswer::Cover)) return serveEndless(r, "image/jpeg");
            std::string picture;
            {
                std::lock_guard lock(coverMutex);
                // operator[] inserts an empty entry the first time a path is seen. An empty entry,
                // including one left by a failed encoding, makes the next request call coverJpeg
                // again. The lock is held across encoding, so concurrent first requests encode
                // once.
                auto& cached = covers[q.path];
                if (cached.empty()) cached = coverJpeg(q.path);
                // The copy is taken while the lock is held, because the map may change once the
                // lock is released.
                picture = cached;
            }
            r.set_content(picture, "image/jpeg");
        });
    }

    void serveArchive(httplib::Response& r) {
        // The endless answer comes before the 404 check, so it works even without a catalogue.
        if (isEndless(EndlessAnswer::Archive)) return serveEndless(r, "application/zip");
        if (archive.empty()) {
            r.status = 404;
            return;
        }
        // The provider below keeps its own copy of body. A Broken trim therefore never changes
        // archive, and the data outlives this call.
        std::string body = archive;
        // Example: a 1000-byte archive is sent as 936 bytes with a matching length. The transfer
        // completes, but the end of the zip is missing. An archive of 64 bytes or less becomes
        // empty.
        if (options.archiveFault == ArchiveFault::Broken)
            body.resize(body.size() > 64 ? body.size() - 64 : 0);
        // half is taken from the trimmed size. The fault and rate are captured by value, so the
        // provider never rereads options.
        std::size_t half = body.size() / 2;
        ArchiveFault fault = options.archiveFault;
        long rate = options.archiveRate;
        r.set_content_provider(
            body.size(), "application/zip",
            [this, body, half, fault, rate](size_t offset, size_t length, httplib::DataSink& sink) {
                // Example: for a 100000-byte body, half is 50000. Chunks go out at offsets 0,
                // 16384 and 32768, then an 848-byte chunk at 49152. The call at 50000 stops here:
                // Stall waits for stop(), and Drop returns false at once, which closes the
                // connection.
                if ((fault == ArchiveFault::Stall || fault == ArchiveFault::Drop) && offset >= half) {
                    if (fault == ArchiveFault::Stall) pause(std::chrono::hours(24));
                    return false;
                }
                // The 16 KiB cap keeps each rate pause short and the pace even.
                std::size_t chunk = std::min<std::size_t>(length, 16 * 1024);
                if (fault == ArchiveFault::Stall || fault == ArchiveFault::Drop)
                    chunk = std::min(chunk, half - offset);
                // The wait is this chunk's share of a second at the given rate; for example, 16384
                // bytes at 16384 B/s waits 1000 ms before writing. If stop() interrupts the wait,
                // the transfer ends.
                if (rate > 0 && !pause(std::chrono::milliseconds(static_cast<long>(chunk) * 1000 / rate)))
                    return false;
                return sink.write(body.data() + offset, chunk);
            });
    }

    void routeShare(httplib::Server& s) {
        // The id is everything after /fs/, compared whole with fileId. Any other id, including an
        // empty one, gets a 404 with the missing-file page.
        s.Get(R"(/fs/(.*))", [this](const httplib::Request& q, httplib::Response& r) {
            if (q.matches[1] != options.fileId) {
                r.status = 404;
                r.set_content(missingFilePage(), "text/html; charset=utf-8");
                return;
            }
            // The size shown is the untrimmed archive's, even when a fault cuts what /Y1.zip
            // sends. It is 0 when there is no catalogue.
            r.set_content(sharedFilePage(archiveLink(), archive.size()), "text/html; charset=utf-8");
        });
    }

    void routeArchiveOverHttps(httplib::Server& s) {
        s.Get("/Y1.zip", [this](const httplib::Request&, httplib::Response& r) { serveArchive(r); });
    }

    void routeTorrent(httplib::Server& s) {
        s.Get(std::string(torrent_site::kSearchPath) + "(.*)",
              [this](const httplib::Request& q, httplib::Response& r) {
                  // The rest of the path is the code, compared byte for byte with codes.
                  std::string code = q.matches[1];
                  // A false return from pause() means the services are stopping, so the handler
                  // returns without filling the response.
                  if (options.torrentDelayMs > 0 && !pause(std::chrono::milliseconds(options.torrentDelayMs)))
                      return; // stopping
                  // The cookie is set before the endless check, so endless pages carry it too.
                  if (options.torrentCookie) r.set_header("Set-Cookie", *options.torrentCookie);
                  if (isEndless(EndlessAnswer::TorrentPage))
                      return serveEndless(r, "text/html; charset=utf-8");
                  // Result links are built from the request's Host header, so they point at
                  // whatever host:port the client used.
                  std::string page = codes.count(code)
                                         ? torrentResultPage("https://" + q.get_header_value("Host"), code)
                                         : torrentEmptyPage(code);
                  r.set_content(page, "text/html; charset=utf-8");
              });
    }

    // The fault a site B or C request is answered with; false when there is none.
    bool answerWithFault(const SiteFaultOption& fault, httplib::Response& r, const std::string& blockPage,
                         const std::string& changedPage, const char* type) {
        switch (fault.kind) {
        case SiteFault::None:
            return false;
        case SiteFault::Hang:
            // This blocks the server thread until stop(), so a running service never answers the
            // request.
            pause(std::chrono::hours(24));
            r.status = 503; // only ever sent while the services stop
            return true;
        case SiteFault::Captcha:
            r.set_content(blockPage, type);
            return true;
        case SiteFault::Layout:
            r.set_content(changedPage, type);
            return true;
        case SiteFault::Status:
            r.status = fault.status;
            r.set_content("<html><body><h1>" + std::to_string(fault.status) + "</h1></body></html>\n", type);
            return true;
        }
        // Reached only for a kind value outside the listed enumerators.
        return false;
    }

    void routeSiteB(httplib::Server& s) {
        s.Get(kSiteBSearchPath, [this](const httplib::Request& q, httplib::Response& r) {
            static const char* type = "text/html; charset=utf-8";
            // The site reads its query as UTF-8; the catalogue's codes are GBK.
            const std::string code = encodeFromUtf16(decodeToUtf16(q.get_param_value("search"), kUtf8), kGbk);
            // Both fault pages are built on every request, even when no fault is set.
            if (answerWithFault(options.siteBFault, r, siteBBlockPage(), siteBChangedPage(code), type))
                return;
            // After conversion the code is GBK, so it matches codes. The pages turn it back into
            // UTF-8 themselves.
            r.set_content(codes.count(code) ? siteBResultPage(code) : siteBEmptyPage(code), type);
        });
    }

    void routeSiteC(httplib::Server& s) {
        s.Get(kSiteCSearchPath, [this](const httplib::Request& q, httplib::Response& r) {
            // No charset on the wire: the page names it in its <meta> tag alone.
            static const char* type = "text/html";
            // get_param_value gives the decoded bytes of kw without any charset conversion. A
            // client must therefore send the GBK bytes percent-encoded to get a match.
            const std::string code = q.get_param_value("kw"); // GBK bytes, as the catalogue's
            if (answerWithFault(options.siteCFault, r, siteCBlockPage(), siteCChangedPage(code), type))
                return;
            r.set_content(codes.count(code) ? siteCResultPage(code) : siteCEmptyPage(code), type);
        });
    }

    void logTo(httplib::Server& s, const char* service) {
        if (!options.logRequests) return;
        // The logger runs after each request on the serving thread. Several servers log at once,
        // and the mutex keeps each line whole.
        s.set_logger([this, service](const httplib::Request& q, const httplib::Response& r) {
            std::lock_guard lock(logMutex);
            // The target as it came on the wire, percent-encoding and query included.
            std::printf("%s %s %s %d\n", service, q.method.c_str(), q.target.c_str(), r.status);
            // Each line is flushed so that a process reading standard output through a pipe sees
            // it at once.
            std::fflush(stdout);
        });
    }

    // A port of site B or C as asked for, kBesideTorrentPort resolved.
    int sitePort(int asked, int besideBy) const {
        // Example: torrentPort 18444 with besideBy 1 gives 18445. torrentPort 0 gives 0, so the
        // sites also take free ports.
        if (asked != kBesideTorrentPort) return asked;
        return options.torrentPort == 0 ? 0 : options.torrentPort + besideBy;
    }

    bool holdRefusing(std::string* error) {
        // besideBy 3 gives 18447 beside the default torrent port.
        const int port = sitePort(options.siteCRefusingPort, 3);
        refusingSocket = holdRefusingPort(port, &ports[5]);
        if (refusingSocket < 0) *error = "cannot hold 127.0.0.1:" + std::to_string(port);
        return refusingSocket >= 0;
    }

    bool bind(httplib::Server& s, int index, int port, std::string* error) {
        // The library's default adds SO_REUSEPORT, which would let a second copy of the services
        // share a port silently; a port in use must be an error.
        s.set_socket_options([](socket_t sock) {
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        // bind_to_any_port returns the chosen port or -1. bind_to_port returns a bool, which is
        // mapped here to the asked port or -1.
        int bound =
            port == 0 ? s.bind_to_any_port("127.0.0.1") : (s.bind_to_port("127.0.0.1", port) ? port : -1);
        if (bound <= 0) {
            *error = "cannot listen on 127.0.0.1:" + std::to_string(port);
            return false;
        }
        // start() runs only the servers whose entry here is nonzero.
        ports[index] = bound;
        return true;
    }

    void run(httplib::Server& s) {
        // The thread holds a reference to s. The servers live in Impl, so the reference stays
        // valid until stop() joins the thread. The wait below lasts at most about 5 s.
        threads.emplace_back([&s] { s.listen_after_bind(); });
        // stop() only reaches a server that is already running.
        for (int i = 0; i < 5000 && !s.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // The archive and the known codes from the catalogue folder, if one was given or made.
    bool loadCatalogue(std::string* error) {
        // A sample is made only when no folder was given and sampleRecords is above 0.
        if (options.catalogueFolder.empty() && options.sampleRecords > 0) {
            // The name combines the pid and the update port, so concurrent instances get different
            // folders. It needs ports[0], which is why this runs after binding. The covers' base
            // address points at the update server.
            sampleFolder = std::filesystem::temp_directory_path() /
                           ("qingsuo-services-" + std::to_string(getpid()) + "-" + std::to_string(ports[0]));
            writeSampleCatalogue(sampleFolder.string(), options.sampleRecords, options.sampleSeed,
                                 "http://127.0.0.1:" + std::to_string(ports[0]) + "/covers/");
            // The folder is replaced so that the steps below read the sample; stop() later removes
            // sampleFolder.
            options.catalogueFolder = sampleFolder.string();
        }
        if (options.catalogueFolder.empty()) return true;
        // With LongName, 4096 bytes of 'n' are passed as the extra entry's name. Otherwise an
        // empty name is passed.
        archive = zipCatalogue(options.catalogueFolder,
                               options.archiveFault == ArchiveFault::LongName ? std::string(4096, 'n') : "");
        if (archive.empty()) {
            *error = "no catalogue parts in '" + options.catalogueFolder + "'";
            return false;
        }
        codes = catalogueCodes(options.catalogueFolder);
        // Erasing a code that is not in codes does nothing.
        for (const std::string& code : options.unknownCodes) codes.erase(code);
        // This replaces archiveRate. Example: 1000000 bytes over 10 s gives 100000 B/s, and a
        // 10-byte archive over 100 s gives 0, which is raised to 1.
        if (options.archiveSeconds > 0)
            options.archiveRate = std::max(1L, static_cast<long>(archive.size() / options.archiveSeconds));
        return true;
    }
};

// Only the options are stored; no port or file is touched until start().
LocalServices::LocalServices(ServicesOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}

// stop() returns early when no server ran, so destroying a never-started object only sets the
// flag.
LocalServices::~LocalServices() {
    stop();
}

// A null error pointer is replaced by a local string, so every later *error write has a target.
bool LocalServices::start(std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    Impl& d = *impl_;
    // With foreignAuthority, every call makes a fresh identity from a new authority, while caPem()
    // still names the process-wide one.
    const TlsIdentity identity = d.options.foreignAuthority ? makeTestCertificates() : processIdentity();
    // An empty certificate PEM is treated as failure to make the identity.
    if (identity.certPem.empty()) {
        *error = "cannot make the test certificates";
        return false;
    }
    // Each HTTPS server's TLS context gets the same certificate and key.
    auto setup = [&identity](SSL_CTX& ctx) { return useIdentity(ctx, identity); };
    d.share = std::make_unique<httplib::SSLServer>(setup);
    d.torrent = std::make_unique<httplib::SSLServer>(setup);
    d.siteB = std::make_unique<httplib::SSLServer>(setup);
    d.siteC = std::make_unique<httplib::SSLServer>(setup);
    // Ports first: a catalogue made here points its covers at the update port actually taken.
    bool bound = d.bind(d.update, 0, d.options.updatePort, error) &&
                 d.bind(*d.share, 1, d.options.sharePort, error) &&
                 d.bind(*d.torrent, 2, d.options.torrentPort, error) &&
                 d.bind(*d.siteB, 3, d.sitePort(d.options.siteBPort, 1), error) &&
                 d.bind(*d.siteC, 4, d.sitePort(d.options.siteCPort, 2), error) && d.holdRefusing(error);
    // Without a catalogue folder there is no archive (its address answers 404) and no code is
    // known: enough for runs that only need the update server.
    bool ok = bound && d.loadCatalogue(error);
    // Routes and loggers are added only on success. After a failure the bound servers run bare so
    // that stop() can shut them down.
    if (ok) {
        d.routeUpdate(d.update);
        d.routeShare(*d.share);
        d.routeArchiveOverHttps(*d.share);
        d.routeTorrent(*d.torrent);
        d.routeSiteB(*d.siteB);
        d.routeSiteC(*d.siteC);
        d.logTo(d.update, "update");
        d.logTo(*d.share, "share");
        d.logTo(*d.torrent, "torrent");
        d.logTo(*d.siteB, "site-b");
        d.logTo(*d.siteC, "site-c");
    }
    // Servers that were bound are run even on failure, so stop() closes their sockets.
    if (d.ports[0]) d.run(d.update);
    if (d.ports[1]) d.run(*d.share);
    if (d.ports[2]) d.run(*d.torrent);
    if (d.ports[3]) d.run(*d.siteB);
    if (d.ports[4]) d.run(*d.siteC);
    // stop() also closes the refusing socket and removes any sample folder.
    if (!ok) stop();
    return ok;
}

void LocalServices::stop() {
    Impl& d = *impl_;
    // The flag is set first so that pauses, hangs and endless answers on handler threads end,
    // letting the listen threads return for the join below.
    d.stopping = true;
    // The refusing socket is closed before the thread check, so a start that held it and then
    // failed still releases it.
    if (d.refusingSocket >= 0) {
        close(d.refusingSocket);
        d.refusingSocket = -1;
    }
    // No threads means no server ran or stop() already finished, so a second call returns here.
    if (d.threads.empty()) return;
    // update is a member object. The other servers stay null until start() creates them, hence the
    // null check.
    d.update.stop();
    for (auto* server : {d.share.get(), d.torrent.get(), d.siteB.get(), d.siteC.get()})
        if (server) server->stop();
    // Each join waits for that server's listen_after_bind to return.
    for (auto& t : d.threads) t.join();
    d.threads.clear();
    // remove_all is given an error_code, so a failed removal does not throw from the destructor.
    if (!d.sampleFolder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(d.sampleFolder, ec);
    }
}

// The value is 0 until the server is bound, and stays 0 if binding failed.
int LocalServices::updatePort() const {
    return impl_->ports[0];
}
int LocalServices::sharePort() const {
    return impl_->ports[1];
}
int LocalServices::torrentPort() const {
    return impl_->ports[2];
}
int LocalServices::siteBPort() const {
    return impl_->ports[3];
}
int LocalServices::siteCPort() const {
    return impl_->ports[4];
}
int LocalServices::siteCRefusingPort() const {
    return impl_->ports[5];
}
std::string LocalServices::siteBHost() const {
    return "127.0.0.1:" + std::to_string(siteBPort());
}
std::string LocalServices::siteCHost() const {
    return "127.0.0.1:" + std::to_string(siteCPort());
}
std::string LocalServices::siteCRefusingHost() const {
    return "127.0.0.1:" + std::to_string(siteCRefusingPort());
}
std::string LocalServices::updateHost() const {
    return "127.0.0.1:" + std::to_string(updatePort());
}
std::string LocalServices::shareHost() const {
    return "127.0.0.1:" + std::to_string(sharePort());
}
std::string LocalServices::torrentHost() const {
    return "127.0.0.1:" + std::to_string(torrentPort());
}
// This is always the process identity's authority, even for an object made with foreignAuthority.
const std::string& LocalServices::caPem() const {
    return processIdentity().caPem;
}
const std::string& LocalServices::archive() const {
    return impl_->archive;
}
const std::set<std::string>& LocalServices::knownCodes() const {
    return impl_->codes;
}

} // namespace qs::services

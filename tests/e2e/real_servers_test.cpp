// SPDX-License-Identifier: MIT
// The real build/qingsuo on a virtual display against widely used web servers instead of our own
// services: nginx, and lighttpd beside it, on 127.0.0.1, each serving the files the local
// services serve. As file hosts and sites on the web do, the sharing service speaks HTTP/2 over
// TLS, refuses requests that name no agent and reaches its page through a redirect; the torrent
// site hands out its result page gzip-compressed though nobody asked for it; the update server's
// small files come in chunks. The first start completes, a search finds a title, its cover is
// read, its lookup lists the files, and the server's access log shows an agent on every request
// and no request offering an encoding.

#include "tests/support/catalogue_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/desktop_session.h"
#include "tests/support/local_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zlib_compression.h"
#include "tools/services/catalogue_archive.h"
#include "tools/services/cover_picture.h"
#include "tools/services/sharing_page.h"
#include "tools/services/test_certificates.h"
#include "tools/services/torrent_page.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace qs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;

const fs::path kBuild = QINGSUO_BUILD_DIR;
const std::string kProgramAgent = "qingsuo/" QINGSUO_VERSION " (+" QINGSUO_HOMEPAGE ")";
// The agent the torrent lookup sends, as it always has.
const std::string kLookupAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; "
    ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)";
const std::string kFileId = "qingsuo-catalogue-y1";
const std::string kCode = "QS-1042";
const std::string kFailed = "青梭 下载失败，请检查网络后重新启动。";

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

bool accepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return connected;
}

struct Ports {
    int update = 0, share = 0, torrent = 0;
};

// Three ports that were free a moment ago, all different.
Ports freePorts() {
    Ports p;
    p.update = test::closedPort();
    do p.share = test::closedPort();
    while (p.share == p.update);
    do p.torrent = test::closedPort();
    while (p.torrent == p.update || p.torrent == p.share);
    return p;
}

enum class ServerKind { Nginx, Lighttpd };

std::string kindName(ServerKind kind) {
    return kind == ServerKind::Nginx ? "nginx" : "lighttpd";
}
void PrintTo(ServerKind kind, std::ostream* out) {
    *out << kindName(kind);
}

// One line of a server's access log, both servers writing the same fields.
struct Access {
    int port = 0;
    std::string method, target, protocol;
    int status = 0;
    std::string agent, acceptEncoding, contentEncoding, transferEncoding; // "-" when absent
    std::string line;
};

std::vector<Access> parseAccessLog(const std::string& text) {
    static const std::regex kLine(R"re(^(\d+) "(\S+) (\S+) (\S+)" (\d+) "(.*)" "(.*)" "(.*)" "(.*)"$)re");
    std::vector<Access> entries;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        Access a;
        a.line = line;
        if (std::regex_match(line, m, kLine)) {
            a.port = std::stoi(m[1]);
            a.method = m[2];
            a.target = m[3];
            a.protocol = m[4];
            a.status = std::stoi(m[5]);
            a.agent = m[6];
            a.acceptEncoding = m[7];
            a.contentEncoding = m[8];
            a.transferEncoding = m[9];
        }
        // lighttpd writes the preface of an HTTP/2 connection as a request of its own.
        if (a.method != "PRI") entries.push_back(a);
    }
    return entries;
}

// A web server as a child process in the foreground, with its configuration, documents and logs
// in `folder`: the update server (plain HTTP), the sharing service and the torrent site (HTTPS,
// HTTP/2 offered) on the three ports.
class WebServer {
public:
    WebServer(ServerKind kind, const fs::path& folder, Ports ports, const services::TlsIdentity& tls)
        : kind_(kind), folder_(folder), ports_(ports) {
        fs::create_directories(folder / "logs");
        fs::create_directories(folder / "temp");
        writeFile(folder / "certificate.pem", tls.certPem);
        writeFile(folder / "key.pem", tls.keyPem);
        std::vector<std::string> argv;
        if (kind == ServerKind::Nginx) {
            writeFile(folder / "nginx.conf", nginxConfiguration());
            argv = {program("nginx"),
                    "-p",
                    folder.string(),
                    "-c",
                    (folder / "nginx.conf").string(),
                    "-e",
                    (folder / "logs" / "error.log").string()};
        } else {
            writeFile(folder / "lighttpd.conf", lighttpdConfiguration());
            argv = {program("lighttpd"), "-D", "-f", (folder / "lighttpd.conf").string()};
        }
        process_ = std::make_unique<ChildProcess>(argv, std::map<std::string, std::string>{},
                                                  (folder / "logs" / "output.log").string());
        for (int i = 0; i < 400 && process_->running() && !listening(); ++i)
            std::this_thread::sleep_for(25ms);
    }

    // The server's own program, found where Debian puts it even when sbin is not on the PATH.
    static std::string program(const std::string& name) {
        for (const char* folder : {"/usr/sbin/", "/usr/bin/", "/usr/local/sbin/"})
            if (fs::exists(folder + name)) return folder + name;
        return test::commandOutput("command -v " + name);
    }

    bool listening() const {
        return accepts(ports_.update) && accepts(ports_.share) && accepts(ports_.torrent);
    }
    // Stops the server, which also makes lighttpd write out the access log it holds back.
    void stop() { process_->stop(); }
    std::vector<Access> accessLog() const { return parseAccessLog(test::readWholeFile(accessLogPath())); }
    std::string diagnostics() const {
        return test::readWholeFile(folder_ / "logs" / "output.log") +
               test::readWholeFile(folder_ / "logs" / "error.log") + "\n--- access log\n" +
               test::readWholeFile(accessLogPath());
    }

    fs::path updateRoot() const { return folder_ / "update"; }
    fs::path shareRoot() const { return folder_ / "share"; }
    fs::path torrentRoot() const { return folder_ / "torrent"; }

    // The torrent site's result page for `code`, gzip-compressed, put where this server hands it
    // out with "Content-Encoding: gzip" to every client, asked or not.
    void placeCompressedPage(const std::string& code, const std::string& page) const {
        const std::string gzip = test::gzipped(page);
        if (kind_ == ServerKind::Nginx) // "gzip_static always" serves PATH.gz for PATH, and only it
            writeFile(torrentRoot() / "search" / (code + ".gz"), gzip);
        else // the file holds the compressed bytes, the configuration names their encoding
            writeFile(torrentRoot() / "search" / code, gzip);
    }

private:
    fs::path accessLogPath() const { return folder_ / "logs" / "access.log"; }

    // `text` with each @NAME@ replaced by its value here.
    std::string filledIn(std::string text) const {
        const std::pair<std::string, std::string> values[] = {
            {"@FOLDER@", folder_.string()},
            {"@UPDATE_PORT@", std::to_string(ports_.update)},
            {"@SHARE_PORT@", std::to_string(ports_.share)},
            {"@TORRENT_PORT@", std::to_string(ports_.torrent)},
        };
        for (const auto& [name, value] : values)
            for (std::size_t at; (at = text.find(name)) != std::string::npos;)
                text.replace(at, name.size(), value);
        return text;
    }

    // One process in the foreground. The small text files of the update server pass a
    // substitution, which sends them in chunks; "gzip_static always" hands out the result page's
    // .gz file, the only one there, to every client.
    std::string nginxConfiguration() const {
        return filledIn(R"(daemon off;
master_process off;
pid @FOLDER@/nginx.pid;
error_log @FOLDER@/logs/error.log info;
events { worker_connections 64; }
http {
    log_format fields '$server_port "$request" $status "$http_user_agent" "$http_accept_encoding" "$sent_http_content_encoding" "$sent_http_transfer_encoding"';
    access_log @FOLDER@/logs/access.log fields;
    client_body_temp_path @FOLDER@/temp/body;
    proxy_temp_path @FOLDER@/temp/proxy;
    fastcgi_temp_path @FOLDER@/temp/fastcgi;
    uwsgi_temp_path @FOLDER@/temp/uwsgi;
    scgi_temp_path @FOLDER@/temp/scgi;
    types { text/plain txt; application/zip zip; image/jpeg jpg; text/html html; }
    default_type application/octet-stream;
    ssl_certificate @FOLDER@/certificate.pem;
    ssl_certificate_key @FOLDER@/key.pem;
    server {
        listen 127.0.0.1:@UPDATE_PORT@;
        root @FOLDER@/update;
        location ~ \.txt$ { sub_filter_types text/plain; sub_filter 'no such text' 'no such text'; }
    }
    server {
        listen 127.0.0.1:@SHARE_PORT@ ssl http2;
        root @FOLDER@/share;
        if ($http_user_agent = "") { return 403; }
        location /fs/ { rewrite ^/fs/(.*)$ /page/$1.html redirect; }
    }
    server {
        listen 127.0.0.1:@TORRENT_PORT@ ssl http2;
        root @FOLDER@/torrent;
        location /search/ { gzip_static always; default_type "text/html; charset=utf-8"; }
    }
}
)");
    }

    // In the foreground (-D). HTTP/2 is on by default; the result page's file holds the
    // compressed bytes and the site names their encoding in every answer.
    std::string lighttpdConfiguration() const {
        return filledIn(
            R"(server.modules = ("mod_access", "mod_redirect", "mod_setenv", "mod_openssl", "mod_accesslog")
server.bind = "127.0.0.1"
server.port = @UPDATE_PORT@
server.document-root = "@FOLDER@/update"
server.errorlog = "@FOLDER@/logs/error.log"
accesslog.filename = "@FOLDER@/logs/access.log"
accesslog.format = "%p \"%r\" %s \"%{User-Agent}i\" \"%{Accept-Encoding}i\" \"%{Content-Encoding}o\" \"%{Transfer-Encoding}o\""
mimetype.assign = (".txt" => "text/plain", ".zip" => "application/zip", ".jpg" => "image/jpeg",
                   ".html" => "text/html; charset=utf-8", "" => "text/html; charset=utf-8")
$SERVER["socket"] == "127.0.0.1:@SHARE_PORT@" {
    ssl.engine = "enable"
    ssl.pemfile = "@FOLDER@/certificate.pem"
    ssl.privkey = "@FOLDER@/key.pem"
    server.document-root = "@FOLDER@/share"
    $HTTP["useragent"] == "" { url.access-deny = ("") }
    url.redirect = ("^/fs/(.*)$" => "/page/$1.html")
    url.redirect-code = 302
}
$SERVER["socket"] == "127.0.0.1:@TORRENT_PORT@" {
    ssl.engine = "enable"
    ssl.pemfile = "@FOLDER@/certificate.pem"
    ssl.privkey = "@FOLDER@/key.pem"
    server.document-root = "@FOLDER@/torrent"
    setenv.set-response-header = ("Content-Encoding" => "gzip")
}
)");
    }

    ServerKind kind_;
    fs::path folder_;
    Ports ports_;
    std::unique_ptr<ChildProcess> process_;
};

class RealServersTest : public test::DesktopTest, public ::testing::WithParamInterface<ServerKind> {
protected:
    void SetUp() override {
        test::DesktopTest::SetUp();
        if (IsSkipped()) return;
        const std::string name = kindName(GetParam());
        if (WebServer::program(name).empty())
            GTEST_SKIP() << "needs " << name << " (scripts/setup.sh installs it)";
        if (GetParam() == ServerKind::Lighttpd && !fs::exists("/usr/lib/lighttpd/mod_openssl.so"))
            GTEST_SKIP() << "needs lighttpd's TLS module (lighttpd-mod-openssl)";
        if (test::commandOutput("command -v xclip").empty()) GTEST_SKIP() << "needs xclip";
        tls_ = services::makeTestCertificates();
        ASSERT_FALSE(tls_.certPem.empty());
        writeFile(folder_.path() / "ca.pem", tls_.caPem);
        // A port taken between its choice and the server's start ends that server: choose anew.
        for (int attempt = 0; attempt < 3; ++attempt) {
            ports_ = freePorts();
            server_ = std::make_unique<WebServer>(
                GetParam(), folder_.path() / ("server" + std::to_string(attempt)), ports_, tls_);
            if (server_->listening()) break;
        }
        ASSERT_TRUE(server_->listening()) << server_->diagnostics();
        placeDocuments();
    }

    // What the local services serve, as files: the version marker and the archive's id, the
    // archive, a cover, the sharing page and one title's result page.
    void placeDocuments() {
        const std::string update = "http://127.0.0.1:" + std::to_string(ports_.update);
        test::writeCatalogue(folder_.path() / "catalogue", 3000, update + "/covers/");
        program_ = test::shippedProgramFolder(folder_.path(), kBuild, folder_.path() / "catalogue");
        const std::string archive = services::zipCatalogue((folder_.path() / "catalogue").string());
        ASSERT_FALSE(archive.empty());
        writeFile(server_->updateRoot() / "i.txt", "2");
        writeFile(server_->updateRoot() / "BC.txt", kFileId);
        writeFile(server_->updateRoot() / "Y1.zip", archive);
        writeFile(server_->updateRoot() / "covers" / (kCode + ".jpg"),
                  services::coverJpeg("/covers/" + kCode + ".jpg"));
        writeFile(server_->shareRoot() / "page" / (kFileId + ".html"),
                  services::sharedFilePage(update + "/Y1.zip", archive.size()));
        server_->placeCompressedPage(
            kCode, services::torrentResultPage("https://127.0.0.1:" + std::to_string(ports_.torrent), kCode));
    }

    std::unique_ptr<ChildProcess> startProgram() {
        fs::create_directories(folder_.path() / "runtime");
        fs::permissions(folder_.path() / "runtime", fs::perms::owner_all);
        const std::map<std::string, std::string> env = {
            {"QINGSUO_UPDATE_HOST", "127.0.0.1:" + std::to_string(ports_.update)},
            {"QINGSUO_SHARE_HOST", "127.0.0.1:" + std::to_string(ports_.share)},
            {"QINGSUO_TORRENT_HOST", "127.0.0.1:" + std::to_string(ports_.torrent)},
            {"QINGSUO_CA_FILE", (folder_.path() / "ca.pem").string()},
            {"DISPLAY", display_->name()},
            {"QT_QPA_PLATFORM", "xcb"},
            {"XDG_RUNTIME_DIR", (folder_.path() / "runtime").string()},
            {"QT_LOGGING_RULES", "qingsuo.*=true"},
        };
        return std::make_unique<ChildProcess>(std::vector<std::string>{(program_ / "qingsuo").string()}, env,
                                              programLog().string());
    }

    fs::path programLog() const { return folder_.path() / "program.log"; }
    std::string log() const {
        return test::readWholeFile(programLog()) + "\n--- " + kindName(GetParam()) + "\n" +
               (server_ ? server_->diagnostics() : std::string());
    }

    // Waits until a line of the program's diagnostics holds every one of `pieces`.
    bool waitForLog(const std::vector<std::string>& pieces) const {
        for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(50ms)) {
            std::istringstream lines(test::readWholeFile(programLog()));
            for (std::string line; std::getline(lines, line);) {
                bool all = true;
                for (const std::string& piece : pieces) all = all && line.find(piece) != std::string::npos;
                if (all) return true;
            }
        }
        return false;
    }

    std::string serviceAt(int port) const {
        return port == ports_.update ? "update" : port == ports_.share ? "share" : "torrent";
    }

    bool partsInPlace() const {
        for (const char* part : {"1.ini", "2.ini", "3.ini"})
            if (test::readWholeFile(program_ / "res" / part) !=
                test::readWholeFile(folder_.path() / "catalogue" / part))
                return false;
        return !fs::exists(program_ / "res" / "Y1.zip");
    }

    test::TempFolder folder_;
    services::TlsIdentity tls_;
    Ports ports_;
    std::unique_ptr<WebServer> server_;
    fs::path program_;
};

TEST_P(RealServersTest, FirstStartSearchCoverAndLookup) {
    auto program = startProgram();
    const std::string window = display_->findWindow("^青梭", *program);
    ASSERT_FALSE(window.empty()) << log();
    ASSERT_TRUE(display_->focus(window));
    display_->xdotool("mousemove 1020 764");

    // The first start: marker, id, the sharing page through its redirect, the archive.
    const std::vector<std::string> seen = display_->watchCaptions(
        window, [&](const std::string& c) { return (c == "青梭" && partsInPlace()) || c == kFailed; });
    ASSERT_EQ(seen.back(), "青梭") << ::testing::PrintToString(seen) << log();
    // The catalogue is searched once what was unpacked is in place as a whole.
    ASSERT_TRUE(waitForLog({"qingsuo.catalogue:", "catalogue loaded: "})) << log();
    ASSERT_EQ(display_->searchByKeys(window, "1042"), test::searchDoneCaption(1)) << log();

    // The cover, from the popup menu of the title.
    display_->keys("Tab Down");
    const std::string windows = display_->xdotool("search --onlyvisible --class .");
    display_->keys("Menu");
    for (int i = 0; i < 200 && display_->xdotool("search --onlyvisible --class .") == windows; ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_NE(display_->xdotool("search --onlyvisible --class ."), windows) << "no popup menu";
    display_->keys("Down Down Return");
    EXPECT_TRUE(waitForLog({"qingsuo.web: GET", "/covers/" + kCode + ".jpg\": status 200"})) << log();

    // The lookup: the page arrives compressed and is read decoded, so the files are listed and
    // the first one's magnet link can be copied.
    ASSERT_TRUE(display_->focus(window));
    display_->keys("Return");
    ASSERT_TRUE(
        waitForLog({"qingsuo.web: GET", "/search/" + kCode + "\": status 200", "decoded from \"gzip\""}))
        << log();
    const std::string magnet = "magnet:?xt=urn:btih:" + services::torrentResultsFor(kCode)[0].infoHash;
    std::string copied;
    // Until the files are listed the keys reach the titles' list, where they copy a title at most.
    for (int i = 0; i < 100 && copied != magnet; ++i) {
        display_->keys("Home ctrl+c");
        std::this_thread::sleep_for(100ms);
        copied = display_->clipboard();
    }
    EXPECT_EQ(copied, magnet) << log();

    ASSERT_TRUE(display_->closeWindow(window));
    EXPECT_EQ(program->waitForExit(20s), 0) << log();
    server_->stop();

    // Every request named an agent, none offered an encoding, and the sharing service was
    // reached over HTTP/2 and never refused one.
    const std::vector<Access> entries = server_->accessLog();
    ASSERT_FALSE(entries.empty()) << log();
    std::map<std::string, int> seenTargets;
    for (const Access& a : entries) {
        SCOPED_TRACE(a.line);
        ASSERT_GT(a.port, 0) << "an access log line of another form";
        EXPECT_EQ(a.agent, a.port == ports_.torrent ? kLookupAgent : kProgramAgent);
        EXPECT_EQ(a.acceptEncoding, "-");
        EXPECT_NE(a.status, 403);
        if (a.port == ports_.share) {
            EXPECT_EQ(a.protocol, "HTTP/2.0");
        }
        seenTargets[serviceAt(a.port) + " " + a.target] = a.status;
    }
    const std::map<std::string, int> expected = {
        {"update /i.txt", 200},
        {"update /BC.txt", 200},
        {"update /Y1.zip", 200},
        {"update /covers/" + kCode + ".jpg", 200},
        {"share /fs/" + kFileId, 302},
        {"share /page/" + kFileId + ".html", 200},
        {"torrent /search/" + kCode, 200},
    };
    EXPECT_EQ(seenTargets, expected) << log();
    // The result page went out compressed; nginx sent the small text files in chunks.
    for (const Access& a : entries) {
        const bool textFile = a.target.size() > 4 && a.target.substr(a.target.size() - 4) == ".txt";
        if (a.port == ports_.torrent) {
            EXPECT_EQ(a.contentEncoding, "gzip") << a.line;
        } else if (GetParam() == ServerKind::Nginx && textFile) {
            EXPECT_EQ(a.transferEncoding, "chunked") << a.line;
        }
    }
    test::expectNoSanitizerReport(log());
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServersTest, ::testing::Values(ServerKind::Nginx, ServerKind::Lighttpd),
                         [](const ::testing::TestParamInfo<ServerKind>& info) {
                             return kindName(info.param);
                         });

} // namespace
} // namespace qs

// SPDX-License-Identifier: MIT
#include "tests/support/loopback_server.h"

#include "tests/support/test_certificates.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <stdexcept>

namespace qs::test {
namespace {

// One accepted connection, read and written through the TLS session when ssl is set and through
// the raw socket when it is null.
struct Channel {
    int fd;
    SSL* ssl;
    int read(char* buf, int n) {
        return ssl ? SSL_read(ssl, buf, n) : static_cast<int>(::recv(fd, buf, n, 0));
    }
    // Loops because send and SSL_write may take only part of the bytes; false on the first error
    // or hang-up, which ends the reply. MSG_NOSIGNAL keeps a plain client that hung up from
    // raising SIGPIPE.
    bool write(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            int n =
                ssl ? SSL_write(ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent))
                    : static_cast<int>(::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL));
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }
};

// Matches the header in any letter case; a head without it counts as 0, so the request ends at the
// blank line. For "...\r\nContent-Length: 12", at+17 lands after the colon and stoul skips the
// space and reads 12.
std::size_t contentLength(const std::string& head) {
    std::string lower;
    for (char c : head) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    return static_cast<std::size_t>(std::stoul(head.substr(at + 17)));
}

} // namespace

LoopbackServer::LoopbackServer(Responder responder, SSL_CTX* tls)
    : responder_(std::move(responder)), tls_(tls) {
    // OpenSSL writes to the socket itself: a client that hangs up in the middle of the handshake
    // (it refused the certificate) must not end the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

// The order matters: stopping_ is set and the open connection is shut down under the lock, so a
// blocked read returns; the notify wakes a handler held by holdReplies; shutting down the listener
// makes accept fail, so serve sees stopping_ and returns before the join.
LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
        if (connection_ != -1) ::shutdown(connection_, SHUT_RDWR);
    }
    changed_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
}

std::string LoopbackServer::origin() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> LoopbackServer::requests() const {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
}

void LoopbackServer::holdReplies() {
    std::lock_guard<std::mutex> hold(lock_);
    holding_ = true;
}

void LoopbackServer::release() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        holding_ = false;
    }
    changed_.notify_all();
}

void LoopbackServer::continueRepliesWith(Continuation more) {
    std::lock_guard<std::mutex> hold(lock_);
    more_ = std::move(more);
}

// Serves one connection at a time on this thread; connection_ is recorded under the lock so the
// destructor can shut it down mid-read.
void LoopbackServer::serve() {
    while (true) {
        int connection = ::accept(listener_, nullptr, nullptr);
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (stopping_) {
                if (connection >= 0) ::close(connection);
                return;
            }
            connection_ = connection;
        }
        // A failed accept while not stopping is simply retried.
        if (connection < 0) continue;
        handle(connection);
        {
            std::lock_guard<std::mutex> hold(lock_);
            connection_ = -1;
        }
        ::close(connection);
    }
}

void LoopbackServer::handle(int connection) {
    Channel channel{connection, nullptr};
    if (tls_) {
        channel.ssl = SSL_new(tls_);
        SSL_set_fd(channel.ssl, connection);
        // A failed handshake (the client refused the certificate) drops the connection without
        // reading or recording a request.
        if (SSL_accept(channel.ssl) <= 0) {
            SSL_free(channel.ssl);
            return;
        }
    }
    std::string request;
    char buffer[4096];
    std::size_t headEnd = std::string::npos;
    // Reads until the blank line ending the head is in, then until its Content-Length bytes
    // follow: with the blank line at 40 and a length of 5, the loop ends at 49 bytes. A client
    // that stops sending ends it early.
    while (headEnd == std::string::npos ||
           request.size() < headEnd + 4 + contentLength(request.substr(0, headEnd))) {
        int n = channel.read(buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
        if (headEnd == std::string::npos) headEnd = request.find("\r\n\r\n");
    }
    // The responder runs only when a whole head arrived; the request is stored before the wait, so
    // a test sees it while its reply is held back.
    if (headEnd != std::string::npos) {
        std::string reply = responder_(request);
        std::unique_lock<std::mutex> hold(lock_);
        requests_.push_back(request);
        changed_.wait(hold, [&] { return !holding_ || stopping_; });
        bool stop = stopping_;
        // Copied under the lock so a test calling continueRepliesWith meanwhile does not race this
        // read.
        Continuation more = more_;
        hold.unlock();
        if (!stop && channel.write(reply) && more) {
            std::uint64_t sent = 0;
            // The continuation gets the bytes sent after the reply; an empty piece ends it, and
            // stopping_ is checked before each piece so a body without end stops when the server
            // goes.
            while (true) {
                {
                    std::lock_guard<std::mutex> check(lock_);
                    if (stopping_) break;
                }
                const std::string next = more(sent);
                if (next.empty() || !channel.write(next)) break;
                sent += next.size();
            }
        }
    }
    if (channel.ssl) {
        SSL_shutdown(channel.ssl);
        SSL_free(channel.ssl);
    }
}

// Content-Length is always the body's size and the connection always closes; each of headerLines
// must end in "\r\n".
std::string httpReply(const std::string& status, const std::string& headerLines, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\n" + headerLines + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Picks HTTP/2 whenever the client offers it, as many real sites do; a client that must speak
// HTTP/1.1 is caught out at once.
int preferHttp2(SSL*, const unsigned char** out, unsigned char* outLength, const unsigned char* in,
                unsigned int inLength, void*) {
    // ALPN wire format, each name after its length byte; sizeof - 1 leaves out the string's
    // closing NUL.
    static const unsigned char preferred[] = "\x02h2\x08http/1.1";
    unsigned char* selected = nullptr;
    // With no protocol in common the handshake goes on without ALPN instead of failing.
    if (SSL_select_next_proto(&selected, outLength, preferred, sizeof preferred - 1, in, inLength) !=
        OPENSSL_NPN_NEGOTIATED)
        return SSL_TLSEXT_ERR_NOACK;
    *out = selected;
    return SSL_TLSEXT_ERR_OK;
}

// One context per certificate and ALPN pair, cached for the whole process; the map entry is filled
// only after the files loaded, so a throw leaves it empty for the next call.
SSL_CTX* testTlsContext(ServerCertificate certificate, Alpn alpn) {
    static std::mutex lock;
    static std::map<std::pair<ServerCertificate, Alpn>, SSL_CTX*> contexts;
    std::lock_guard<std::mutex> hold(lock);
    SSL_CTX*& context = contexts[{certificate, alpn}];
    if (context) return context;
    const TestCertificates& certs = testCertificates();
    std::string certificateFile = certs.serverCertificate, keyFile = certs.serverKey;
    if (certificate == ServerCertificate::Expired) certificateFile = certs.expiredCertificate;
    if (certificate == ServerCertificate::WrongHost) certificateFile = certs.wrongHostCertificate;
    if (certificate == ServerCertificate::UnknownAuthority) {
        certificateFile = certs.foreignCertificate;
        keyFile = certs.foreignKey;
    }
    SSL_CTX* c = SSL_CTX_new(TLS_server_method());
    if (alpn == Alpn::PreferHttp2) SSL_CTX_set_alpn_select_cb(c, preferHttp2, nullptr);
    if (SSL_CTX_use_certificate_file(c, certificateFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(c, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("cannot load the test server certificate");
    context = c;
    return context;
}

} // namespace qs::test

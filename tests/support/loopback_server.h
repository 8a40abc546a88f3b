// SPDX-License-Identifier: MIT
#pragma once
// A bare HTTP/1.1 server on 127.0.0.1 for the web client's tests: it keeps the exact bytes of
// every request it receives and answers each with the bytes a responder returns, one request
// per connection. With a TLS context it speaks TLS. Replies can be held back until the test
// releases them, which also makes a silent server, and followed by more bytes for as long as the
// test likes, which makes one that never stops.

#include <openssl/ssl.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qs::test {

class LoopbackServer {
public:
    // Gets the request bytes, returns the reply bytes.
    using Responder = std::function<std::string(const std::string& request)>;

    explicit LoopbackServer(Responder responder, SSL_CTX* tls = nullptr);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:port" or "https://127.0.0.1:port".
    std::string origin() const;
    std::vector<std::string> requests() const;

    // Replies wait until release(); a server never released stays silent.
    void holdReplies();
    void release();
    // After each reply, `more` is asked for the next bytes with the count it has given so far,
    // until it gives none, the client hangs up or the server goes.
    using Continuation = std::function<std::string(std::uint64_t sent)>;
    void continueRepliesWith(Continuation more);

private:
    void serve();
    void handle(int connection);

    Responder responder_;
    Continuation more_;
    SSL_CTX* tls_;
    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> requests_;
    bool holding_ = false;
    bool stopping_ = false;
    int connection_ = -1;
    std::thread thread_;
};

// A complete reply with Content-Length and Connection: close added after `headerLines`
// (each ending in "\r\n").
std::string httpReply(const std::string& status, const std::string& headerLines, const std::string& body);

// A TLS server context with a test certificate of this run (see test_certificates.h).
enum class ServerCertificate {
    Good,
    Expired,
    WrongHost,
    UnknownAuthority,
};
// Most contexts choose HTTP/2 whenever the client offers it, as many real sites do, so a client
// that must speak HTTP/1.1 is caught out at once; this server answers in HTTP/1.1 alone, so a
// client that may speak HTTP/2 is served by the other kind.
enum class Alpn { PreferHttp2, Http1Only };
SSL_CTX* testTlsContext(ServerCertificate certificate = ServerCertificate::Good,
                        Alpn alpn = Alpn::PreferHttp2);

} // namespace qs::test

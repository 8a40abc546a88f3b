// SPDX-License-Identifier: MIT
#pragma once
// A bare HTTP/1.1 server on 127.0.0.1 for the web client's tests: it keeps the exact bytes of
// every request it receives and answers each with the bytes a responder returns, one request
// per connection. With a TLS context it speaks TLS. Replies can be held back until the test
// releases them, which also makes a silent server.

#include <openssl/ssl.h>

#include <condition_variable>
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

private:
    void serve();
    void handle(int connection);

    Responder responder_;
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

// A TLS server context with the test certificate of this run (see test_certificates.h).
SSL_CTX* testTlsContext();

} // namespace qs::test

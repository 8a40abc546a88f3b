// SPDX-License-Identifier: MIT
#pragma once
// An HTTP server on 127.0.0.1 for tests: register handlers on server(), then start(); it picks
// a free port and stops when the object goes. Handlers that hold a response back wait on
// released(), which turns true before the server stops, so no handler outlives the test.

#include <httplib.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>

namespace qs::test {

class LocalServer {
public:
    LocalServer() = default;
    ~LocalServer() { stop(); }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    httplib::Server& server() { return server_; }

    void start() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() only reaches a server that is already running: a test that ends at once would
        // otherwise stop it before it listens, and the join would wait for ever.
        for (int i = 0; i < 5000 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void stop() {
        release();
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }
    // Lets every held-back handler finish.
    void release() { released_ = true; }
    bool released() const { return released_.load(); }
    // Sleeps in small steps until release() or the limit; true when released.
    bool waitForRelease(std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!released_.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return released_.load();
    }

    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> released_{false};
};

// A port on 127.0.0.1 with nothing listening on it (bound once, then closed).
inline int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace qs::test

// SPDX-License-Identifier: MIT
// A program told to end while its request waits on a server that never answers: main cancels the
// request, joins the thread that made it and returns, as the program does with its jobs at exit.
// Prints how long the cancel and the join took; exits 0 when the request came back cancelled.

#include "platform/cancel_token.h"
#include "platform/curl_session.h"
#include "web/web_request.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A listening socket on a free port of 127.0.0.1; its port through `port`.
int listener(int* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 4) != 0)
        return -1;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

} // namespace

int main() {
    int port = 0;
    const int server = listener(&port);
    if (server < 0) return 2;
    qs::WebSession session;
    qs::CancelToken token;
    qs::Request request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/never";
    qs::ReplyKind kind = qs::ReplyKind::Answered;
    std::thread job([&] { kind = qs::performRequest(request, session, &token).kind; });
    // The whole request read, never answered: it now waits for its answer.
    const int connection = ::accept(server, nullptr, nullptr);
    std::string received;
    char buffer[4096];
    while (connection >= 0 && received.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    const auto stop = std::chrono::steady_clock::now();
    token.cancel();
    job.join();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stop).count();
    std::printf("a request in flight cancelled and its thread joined in %.1f ms\n", ms);
    if (connection >= 0) ::close(connection);
    ::close(server);
    return kind == qs::ReplyKind::Cancelled ? 0 : 3;
}

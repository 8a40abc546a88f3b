// SPDX-License-Identifier: MIT
// A program that leaves a request worker running when it returns from main: its request to a
// server that never answers times out, and the abandoned worker gives up its transfer only
// while the process is already destroying its static objects. An object constructed before all
// others, and so destroyed after them, holds the exit open until the worker has ended, so the
// worker always ends among destroyed statics. Exits 0; a worker that touches destroyed state is
// what the thread sanitizer reports (and a crash or hang is what a user saw).

#include "web/web_request.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Waits for the worker's thread to be gone by watching the process's threads, not the worker
// count: that would order the worker's last steps after the destruction for the sanitizer.
struct LastToGo {
    int threadsWithWorker = 0; // counted while the worker still runs
    ~LastToGo() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (threadCount() >= threadsWithWorker && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    static int threadCount() {
        std::error_code ignored;
        int n = 0;
        for (auto it = std::filesystem::directory_iterator("/proc/self/task", ignored);
             it != std::filesystem::directory_iterator(); it.increment(ignored))
            ++n;
        return n;
    }
};
__attribute__((init_priority(101))) LastToGo lastToGo;

// A port that accepts connections (the kernel completes them) and never reads or answers.
int silentPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 4) != 0)
        return -1;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

} // namespace

int main() {
    const int port = silentPort();
    if (port <= 0) return 2;
    qs::Text url = "http://127.0.0.1:" + std::to_string(port) + "/never";
    if (qs::webRequest(url, 0, {}, {}, {}, {}, 1) != qs::textToBytes(qs::webTimeoutMessage())) return 3;
    lastToGo.threadsWithWorker = LastToGo::threadCount();
    if (qs::runningRequestWorkers() == 0) std::puts("the worker ended before the exit; nothing was tried");
    return 0;
}

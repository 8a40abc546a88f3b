// SPDX-License-Identifier: MIT
#include "bench/catalogue/peers.h"

#include "bench/catalogue/bench.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qs::bench {

namespace {

// Runs argv with LC_ALL=C, its standard output into a pipe; returns the output.
std::string runCaptured(std::vector<std::string> args, double* milliseconds) {
    // The pipe carries the child's standard output: the child gets the write end as stdout and
    // closes its copy of the read end, and its stderr goes to /dev/null so no messages mix into
    // the captured text.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child sees only these two variables: the C locale makes grep compare plain bytes, which
    // is how the GBK text gets matched, and PATH bounds where posix_spawnp looks.
    std::vector<std::string> env = {"LC_ALL=C", "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading, or read would never see end of file
    // once the child exits and the loop would block.
    close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    // The child is reaped only when it was spawned; the time measured covers reading all of its
    // output as well as the wait.
    if (spawned == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
    if (milliseconds) *milliseconds = millisecondsSince(start);
    return spawned == 0 ? out : std::string();
}

} // namespace

double timeGrep(const std::string& text, const std::string& file, long* count) {
    double ms = 0;
    const std::string out = runCaptured({"grep", "-F", "-c", "--", text, file}, &ms);
    // grep -c prints a single count, and when the spawn failed the output is empty and atol gives
    // 0.
    if (count) *count = std::atol(out.c_str());
    return ms;
}

double opensslDesEcbMbPerSecond() {
    const std::string out = runCaptured({"openssl", "speed", "-evp", "des-ecb", "-provider", "legacy",
                                         "-provider", "default", "-bytes", "16384", "-seconds", "2", "-mr"},
                                        nullptr);
    // The machine-readable result line is "+F:<n>:DES-ECB:<bytes per second>".
    const auto at = out.find("+F:");
    if (at == std::string::npos) return 0;
    // Searching backwards from the end of the +F line finds its last colon, so the number after it
    // is bytes per second; 52428800 becomes 52.4 MB/s.
    const auto colon = out.rfind(':', out.find('\n', at));
    return std::atof(out.c_str() + colon + 1) / 1e6;
}

} // namespace qs::bench

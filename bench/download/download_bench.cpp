// SPDX-License-Identifier: MIT
// Figures for the catalogue's way in: a large archive fetched by the download manager from a
// loopback server (speed, and the memory it takes, which must not grow with the file), the
// archive unpacked, and the cost of one progress tick's caption. Prints figures, asserts nothing.

#include "catalogue/archive_download.h"
#include "platform/curl_session.h"
#include "platform/download_manager.h"
#include "platform/zip_extract.h"
#include "tests/support/local_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zip_fixture.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>

using namespace qs;
using Clock = std::chrono::steady_clock;

namespace {

// Reads the peak resident size in KB from the VmHWM line, or -1 when that line is absent; since a
// peak never falls, a later value minus an earlier one is how far the peak rose in between, 0 if
// it stayed below an earlier high.
long peakKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void benchDownload(std::size_t megabytes, const std::filesystem::path& folder) {
    // Shifting by 20 turns megabytes into bytes: 16 gives 16777216.
    const std::size_t size = megabytes << 20;
    test::LocalServer server;
    // Generated as it is sent, so the server holds no copy of the file either.
    server.server().Get("/big.zip", [size](const httplib::Request&, httplib::Response& r) {
        // Each call writes at most one 64 KiB block of the length still wanted, with its first
        // byte set from the offset so blocks differ; the block is per thread, so concurrent calls
        // never write into the same buffer.
        r.set_content_provider(size, "application/zip",
                               [](size_t offset, size_t length, httplib::DataSink& sink) {
                                   static thread_local std::string block(64 * 1024, 'x');
                                   std::size_t n = std::min(length, block.size());
                                   block[0] = static_cast<char>(offset);
                                   return sink.write(block.data(), n);
                               });
    });
    server.start();

    // The main thread sleeps on these until the callback reports TaskEnded, which also hands over
    // that event's value.
    std::mutex m;
    std::condition_variable cv;
    bool ended = false;
    int value = 0;
    TaskParam task;
    task.mode = TransferMode::Download;
    task.sourceUrl = server.url("/big.zip");
    task.savePath = (folder / "big.zip").string();
    task.receiveBlock = 10240;
    task.eventCallback = [&](DownloadEvent event, std::intptr_t, int v, int, DownloadTaskId) {
        if (event == DownloadEvent::TaskEnded) {
            std::lock_guard lock(m);
            ended = true;
            value = v;
            cv.notify_all();
        }
        return 0;
    };
    // Taken before the Download exists, so its own allocations count toward the rise that gets
    // printed.
    long before = peakKilobytes();
    Download download(std::make_shared<WebSession>());
    auto start = Clock::now();
    download.addTask(task);
    {
        std::unique_lock lock(m);
        // No timeout: a download that never ends hangs the benchmark here.
        cv.wait(lock, [&] { return ended; });
    }
    double s = seconds(start);
    // Speed is megabytes over seconds, so 256 MB in 2 s prints 128.0 MB/s; the byte figure is the
    // value that came with TaskEnded.
    std::printf("download %4zu MB in blocks of %d: %6.2f s, %7.1f MB/s, %d bytes; peak memory %+ld KB\n",
                megabytes, task.receiveBlock, s, megabytes / s, value, peakKilobytes() - before);
    std::filesystem::remove(task.savePath);
}

void benchExtract(std::size_t megabytesPerPart, const std::filesystem::path& folder) {
    std::string part;
    part.reserve(megabytesPerPart << 20);
    unsigned x = 1;
    while (part.size() < (megabytesPerPart << 20)) {
        // A linear congruential step; x >> 27 keeps the top five bits, 0 to 31, so each byte is
        // one of 32 consecutive characters starting at 'A'.
        x = x * 1103515245u + 12345u;
        part += static_cast<char>('A' + (x >> 27)); // text-like: compresses about as well as a catalogue
    }
    std::string archive = (folder / "Y1.zip").string();
    // The same part is stored three times under the catalogue's three part names, so the unpacked
    // total is three times megabytesPerPart.
    test::writeZip(archive, {{"1.ini", part}, {"2.ini", part}, {"3.ini", part}});
    std::filesystem::create_directories(folder / "res");
    auto start = Clock::now();
    bool ok = extractZip(archive, (folder / "res").string()).complete();
    double s = seconds(start);
    std::printf("extract  3 x %zu MB (archive %.1f MB): %6.2f s, %7.1f MB/s unpacked, %s\n", megabytesPerPart,
                std::filesystem::file_size(archive) / 1048576.0, s, 3 * megabytesPerPart / s,
                ok ? "complete" : "FAILED");
}

void benchTick() {
    const int rounds = 1000000;
    auto start = Clock::now();
    std::size_t sink = 0;
    // The sizes are summed and the sum's last digit printed, so every call's result is read; the
    // time per caption is the total over a million rounds, 0.5 s giving 500 ns.
    for (int i = 0; i < rounds; ++i) sink += progressCaption(i, 4096.0 * 1024).size();
    double s = seconds(start);
    std::printf("progress caption: %.0f ns each (%zu)\n", s / rounds * 1e9, sink % 10);
}

} // namespace

int main() {
    test::TempFolder folder;
    // Two sizes sixteen times apart: comparing their peak-memory rises shows whether the memory
    // taken grows with the file.
    for (std::size_t mb : {16, 256}) benchDownload(mb, folder.path());
    benchExtract(16, folder.path());
    benchTick();
    return 0;
}

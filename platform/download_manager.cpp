// SPDX-License-Identifier: MIT
#include "platform/download_manager.h"

#include "platform/cancel_token.h"
#include "platform/curl_session.h"
#include "platform/log_categories.h"
#include "platform/stall_watch.h"
#include "platform/transfer_log.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <curl/curl.h>
#include <filesystem>
#include <limits>
#include <mutex>
#include <thread>

namespace qs {
namespace {

struct Task {
    TaskParam param;
    const WebSession* session = nullptr;
    DownloadTaskId id = 0;
    CancelToken stop;
    // The done length: the bytes of the answer's body received so far. For a plain answer those
    // are the bytes written to the file. A compressed one (a server may compress unasked; curl
    // decodes it) is counted as it comes over the wire instead: its announced size, the total
    // the percentage is taken of, is the compressed size, so the file's growing length would
    // run past 100% and end far from the size. Counted on the wire, the percentage reaches 100
    // exactly as the last byte arrives.
    std::atomic<std::int64_t> received{0};

    // Only the task's own thread touches these.
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    StallWatch watch;
    HeaderBlockEnd header;
    std::FILE* file = nullptr;
    bool fileFailed = false;
    bool sizeReported = false;
    bool compressed = false;  // the answer kept has a Content-Encoding, decoded on the way
    std::int64_t written = 0; // bytes written to the file

    void status(const char* text) const {
        if (param.statusCallback) param.statusCallback(Text(text));
    }
    int event(DownloadEvent code, std::int64_t value, int extra) const {
        if (!param.eventCallback) return 0;
        return param.eventCallback(code, 0, clampToInt(value), extra, id);
    }
    static int clampToInt(std::int64_t v) {
        return static_cast<int>(
            std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
};

bool startsWithNoCase(const Text& text, const char* prefix) {
    std::size_t n = std::char_traits<char>::length(prefix);
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

bool isFtp(const Text& url) {
    return startsWithNoCase(url, "ftp://");
}

// The schemes a file transfer is made over; https is verified like every other secure request.
bool isTransferScheme(const Text& url) {
    return startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://") || isFtp(url);
}

// Y1.zip -> Y1(1).zip, Y1(2).zip, ...: the first name not taken yet.
std::filesystem::path numberedName(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    std::string stem = path.stem().string();
    std::string extension = path.extension().string();
    for (int n = 1;; ++n) {
        std::filesystem::path candidate = folder / (stem + "(" + std::to_string(n) + ")" + extension);
        std::error_code ec;
        if (!std::filesystem::exists(candidate, ec)) return candidate;
    }
}

std::int64_t announcedSize(Task& task) {
    curl_off_t length = -1;
    curl_easy_getinfo(task.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return length;
}

// The bytes of the answer's body that came over the wire so far.
std::int64_t wireBytes(Task& task) {
    curl_off_t bytes = 0;
    curl_easy_getinfo(task.easy, CURLINFO_SIZE_DOWNLOAD_T, &bytes);
    return bytes;
}

// Runs once the response to keep has begun: reports its size and opens the local file.
bool openTarget(Task& task) {
    task.compressed = !answerEncoding(task.easy).empty();
    std::int64_t size = announcedSize(task);
    if (size >= 0 && !task.sizeReported) {
        task.sizeReported = true;
        qCDebug(lcDownload).nospace() << "task " << task.id << ": size " << size << " bytes";
        task.event(DownloadEvent::SizeKnown, size, 0);
    }
    std::filesystem::path target(task.param.savePath);
    std::error_code ec;
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    if (std::filesystem::exists(target, ec)) {
        if (task.event(DownloadEvent::FileExists, std::max<std::int64_t>(size, 0), 0) == 0)
            target = numberedName(target);
    }
    task.file = std::fopen(target.c_str(), "wb");
    if (!task.file) {
        task.fileFailed = true;
        task.status("local file cannot be created");
        qCDebug(lcDownload).nospace()
            << "task " << task.id << ": cannot create " << loggedBytes(target.string());
        return false;
    }
    return true;
}

size_t onData(char* data, size_t size, size_t count, void* context) {
    Task& task = *static_cast<Task*>(context);
    std::size_t n = size * count;
    if (task.stop.cancelled()) return 0;
    if (!task.file && !task.fileFailed && !openTarget(task)) return 0;
    if (!task.file) return 0;
    // Flushed at once: what arrived is on disk, never gathered in memory.
    if (std::fwrite(data, 1, n, task.file) != n || std::fflush(task.file) != 0) {
        task.fileFailed = true;
        return 0;
    }
    task.written += static_cast<std::int64_t>(n);
    task.received = task.compressed ? wireBytes(task) : task.written;
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* context) {
    static_cast<Task*>(context)->header.see(std::string_view(data, size * count));
    return size * count;
}

bool extensionInList(const Text& url, const Text& list) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    std::string extension = std::filesystem::path(path).extension().string();
    if (extension.empty()) return false;
    std::string lowered;
    for (char c : extension) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t bar = list.find('|', start);
        std::string item = list.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        for (char& c : item) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (item == lowered) return true;
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return false;
}

// False when the address cannot be requested after all.
bool configure(Task& task) {
    const TaskParam& p = task.param;
    CURL* easy = task.easy;
    task.session->applyCommonOptions(easy);
    if (!setRequestUrl(easy, p.sourceUrl)) return false;
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
    // An error status is a failed transfer, not a file: nothing of its page is written.
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    if (p.connectTimeout > 0)
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(p.connectTimeout));
    // A receive that waits longer than the limit without one byte ends the transfer; a stop
    // ends it at once (performCancellable).
    task.watch.limitMs = std::max(p.receiveTimeout, 0);
    watchStalls(easy, task.watch);
    if (p.receiveBlock > 0)
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE,
                         static_cast<long>(std::clamp(p.receiveBlock, 1024, CURL_MAX_READ_SIZE)));
    if (p.speedLimit > 0)
        curl_easy_setopt(easy, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(p.speedLimit));
    if (!p.httpProxy.empty()) curl_easy_setopt(easy, CURLOPT_PROXY, ("http://" + p.httpProxy).c_str());
    if (isFtp(p.sourceUrl)) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, p.ftpUser.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, p.ftpPassword.c_str());
        bool text = p.ftpTransferType == 2 ||
                    (p.ftpTransferType == 3 && !extensionInList(p.sourceUrl, p.imageModeExtensions));
        curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, text ? 1L : 0L);
    } else {
        // The link names itself as the referrer in the form it was requested in.
        const std::string referer = p.referer.empty() ? wireUrl(p.sourceUrl).value_or("") : p.referer;
        curl_easy_setopt(easy, CURLOPT_REFERER, referer.c_str());
    }
    task.headers = withoutEncodingOffer(nullptr);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, task.headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &task);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &task);
    return true;
}

// The transfer itself; true when the whole file arrived and was written.
bool transfer(Task& task, TransferLog& log) {
    CURLcode result = performCancellable(task.easy, &task.stop);
    // An HTTP answer whose header never ended brought no file, not an empty one.
    const bool brokenOff = result == CURLE_OK && !isFtp(task.param.sourceUrl) && !task.header.ended;
    if (brokenOff) result = CURLE_PARTIAL_FILE;
    if (result == CURLE_OK && !task.file && !task.fileFailed) openTarget(task); // an empty file
    if (task.compressed) task.received = wireBytes(task);
    if (result != CURLE_OK) task.status(task.stop.cancelled() ? "stopped" : curl_easy_strerror(result));
    if (task.stop.cancelled())
        qCDebug(lcDownload).nospace() << "task " << task.id << ": stopped";
    else if (brokenOff)
        log.failed("the answer broke off before its header ended");
    else
        log.ended(result, "nothing arrived for longer than the receive time-out");
    return result == CURLE_OK && task.file;
}

} // namespace

struct Download::State {
    std::mutex mutex;
    std::shared_ptr<Task> current;
    DownloadTaskId lastId = 0;
    std::thread thread; // the current or the last task's; joined before the next or at the end
};

namespace {

void runTask(std::shared_ptr<Download::State> state, std::shared_ptr<Task> task) {
    task->status("connecting");
    bool done = false;
    task->easy = curl_easy_init();
    if (task->easy) {
        TransferLog log(lcDownload(), task->easy, "GET", task->param.sourceUrl);
        if (configure(*task))
            done = transfer(*task, log);
        else
            log.refused();
        curl_easy_cleanup(task->easy);
        task->easy = nullptr;
        curl_slist_free_all(task->headers);
        task->headers = nullptr;
    }
    bool closed = true;
    if (task->file) closed = std::fclose(task->file) == 0;
    task->file = nullptr;
    done = done && closed;
    if (done) task->status("finished");
    qCDebug(lcDownload).nospace() << "task " << task->id << ": ended " << (done ? "complete" : "unfinished")
                                  << " after " << task->received.load() << " bytes";
    if (task->compressed)
        qCDebug(lcDownload).nospace() << "task " << task->id << ": the answer was compressed, "
                                      << task->written << " bytes written once decoded";
    task->event(DownloadEvent::TaskEnded, task->received.load(), done ? 1 : 0);
    std::lock_guard lock(state->mutex);
    if (state->current == task) state->current.reset();
}

} // namespace

Download::Download(std::shared_ptr<const WebSession> session)
    : session_(std::move(session)), state_(std::make_shared<State>()) {}

Download::~Download() {
    destroy();
}

bool Download::addTask(const TaskParam& param) {
    auto refuse = [&](const char* why) {
        qCDebug(lcDownload).nospace() << "task refused: " << why << ", link " << loggedBytes(param.sourceUrl);
        return false;
    };
    if (param.mode != TransferMode::Download) return refuse("not a download");
    if (param.savePath.empty()) return refuse("no local file named");
    if (!isTransferScheme(param.sourceUrl)) return refuse("not an http, https or ftp link");
    if (!wireUrl(param.sourceUrl)) return refuse("a line break in the link");
    if (!session_) return refuse("no web session");
    session_->prepare();
    std::lock_guard lock(state_->mutex);
    if (state_->current) return refuse("a task is already running");
    // The last task has given up its place, so its thread has nothing left but to return.
    if (state_->thread.joinable()) state_->thread.join();
    auto task = std::make_shared<Task>();
    task->param = param;
    task->session = session_.get();
    task->id = ++state_->lastId;
    qCDebug(lcDownload).nospace() << "task " << task->id << ": " << loggedBytes(param.sourceUrl) << " to "
                                  << loggedBytes(param.savePath);
    try {
        state_->thread = std::thread(runTask, state_, task);
    } catch (const std::system_error&) {
        return refuse("no thread to be had");
    }
    state_->current = task;
    return true;
}

std::int32_t Download::doneLength() const {
    std::lock_guard lock(state_->mutex);
    if (!state_->current) return 0;
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(state_->current->received.load(), std::numeric_limits<std::int32_t>::max()));
}

bool Download::busy() const {
    std::lock_guard lock(state_->mutex);
    return state_->current != nullptr;
}

void Download::destroy() {
    std::thread ending;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->current) state_->current->stop.cancel();
        ending = std::move(state_->thread);
    }
    // Outside the lock: the task's last step takes it.
    if (ending.joinable()) ending.join();
}

} // namespace qs

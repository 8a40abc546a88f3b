// SPDX-License-Identifier: MIT
#pragma once
// The download manager: a task record, a download object that runs at most one task at a time
// on a thread it owns, events to the caller, the bytes done so far and a stop that takes effect at
// once. Transfers go through libcurl; the file is written as it arrives.

#include "core/text.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace qs {

class WebSession;

// What a task does. Only downloads are carried out.
enum class TransferMode { Download = 4096, Upload = 8192 };

// Events passed to TaskParam::eventCallback, all from the task's thread.
enum class DownloadEvent {
    SizeKnown = 3,  // value: the total size in bytes; at most once per task
    TaskEnded = 4,  // value: bytes received; extra: 1 done, 0 failed or stopped; always the last
    FileExists = 18 // value: the total size; answer 0 saves under a new numbered name, any other
                    // answer replaces the existing file
};

using DownloadTaskId = std::uint64_t;
// (event, pointer, value, extra, task) -> answer.
using DownloadEventCallback =
    std::function<int(DownloadEvent event, std::intptr_t pointer, int value, int extra, DownloadTaskId task)>;
using DownloadStatusCallback = std::function<void(const Text& status)>;

// The task record. Add task copies it, so the caller may change or release its own copy at once.
struct TaskParam {
    TransferMode mode{}; // none chosen: a task must say it is a download
    Text sourceUrl;
    Text savePath;
    Text ftpUser = "anonymous";
    Text ftpPassword = "guest@example.com";
    int connections = 1;
    int speedLimit = 0; // bytes per second for the whole task, 0 for none
    int connectTimeout = 20000;
    int sendTimeout = 20000;
    int receiveTimeout = 20000; // longest wait for one receive, in milliseconds
    int receiveBlock = 20480;
    int sendBlock = 1024;
    DownloadStatusCallback statusCallback;
    DownloadEventCallback eventCallback;
    Text uploadAltName;
    int ftpTransferType = 1; // 1 image, 2 text, 3 image for imageModeExtensions and text otherwise
    Text imageModeExtensions = ".exe|.rar|.zip|.gif|.jpg|.mp3|.rm";
    Text httpProxy; // host or host:port, used only when not empty
    Text referer;   // when empty the source address itself is sent, as it went on the wire
};

class Download {
public:
    // Its transfers use `session`'s trusted authorities; it is kept alive while a task runs.
    explicit Download(std::shared_ptr<const WebSession> session);
    ~Download(); // destroys: a running task is stopped and its thread joined first
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;

    // Starts the task on a thread the object owns and returns at once. False when this object
    // already holds a task, the mode is not a download, or the address is empty, of a scheme
    // other than http, https and ftp, or holds a line break. An https address is verified
    // against the trusted authorities like every other secure request.
    bool addTask(const TaskParam& task);
    // Bytes of the current task's file received so far, counted as they came over the wire (for
    // an answer sent compressed, the compressed bytes, which its announced size also counts);
    // 0 when no task is held.
    std::int32_t doneLength() const;
    bool busy() const;
    // Stops a running task (its transfer ends at once), waits for its thread, event 4 and all,
    // to end; the object is empty afterwards. Never from inside the task's own event callback.
    void destroy();

    struct State;

private:
    std::shared_ptr<const WebSession> session_;
    std::shared_ptr<State> state_;
};

} // namespace qs

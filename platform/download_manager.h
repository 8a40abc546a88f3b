// SPDX-License-Identifier: MIT
#pragma once
// The download manager: a task record, a download object that runs at most one task at a time
// on a thread of its own, events to the caller, the bytes done so far and a stop that waits a
// bounded time. Transfers go through libcurl; the file is written as it arrives.

#include "core/text.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace qs {

inline constexpr int kTransferDownload = 4096;
inline constexpr int kTransferUpload = 8192;

// Events passed to TaskParam::eventCallback.
inline constexpr int kEventSizeKnown = 3;   // value: the total size in bytes; once per task
inline constexpr int kEventTaskEnded = 4;   // value: bytes received; extra: 1 done, 0 failed or stopped
inline constexpr int kEventFileExists = 18; // value: the total size; answer 0 saves under a new numbered
                                            // name, any other answer replaces the existing file

using DownloadTaskId = std::uint64_t;
// (event, pointer, value, extra, task) -> answer. Events 3 and 4 come from the task's dispatcher
// thread, event 4 last; event 18 comes from the connection thread, which waits for the answer.
using DownloadEventCallback =
    std::function<int(int event, std::intptr_t pointer, int value, int extra, DownloadTaskId task)>;
using DownloadStatusCallback = std::function<void(const Text& status)>;

// The task record. Add task copies it, so the caller may change or release its own copy at once.
struct TaskParam {
    int mode = 1;
    Text sourceUrl;
    Text savePath;
    Text ftpUser = "anonymous";
    Text ftpPassword = "guest@example.com";
    int connections = 1;
    int speedLimit = 0; // bytes per second for the whole task, 0 for none
    int connectTimeout = 20000;
    int sendTimeout = 20000;
    int receiveTimeout = 20000; // longest wait for one receive, in milliseconds
    int stopWait = 1000;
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
    Download();
    ~Download(); // destroys: a running task is stopped first
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;

    // Starts the task on a thread of its own and returns at once. False when this object
    // already holds a task, the mode is not a download, or the address is empty, of a scheme
    // other than http, https and ftp, or holds a line break. An https address is verified
    // against the trusted authorities like every other secure request.
    bool addTask(const TaskParam& task);
    // Bytes of the current task's file received so far, counted as they came over the wire (for
    // an answer sent compressed, the compressed bytes, which its announced size also counts);
    // 0 when no task is held.
    std::int32_t doneLength() const;
    bool busy() const;
    // Tells a running task to stop and waits up to its stopWait for it to end; the object is
    // empty afterwards. A task that outlasts the wait ends on its own thread later.
    void destroy();

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace qs

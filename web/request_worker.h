#pragma once
// The request worker: reads a request from the exchange file, performs it over HTTP and writes
// the answer (body, received cookies, raw response header block) back into the same file.

#include "app/text.h"

#include <atomic>

namespace qs {

// Runs one request. `abandoned`, when given, is watched during the transfer: once it is set
// nobody waits for the answer any more, so the transfer stops early.
void requestWorker(ByteString& exchangeFile, const std::atomic<bool>* abandoned = nullptr);

} // namespace qs

// SPDX-License-Identifier: MIT
#pragma once
// The request worker: reads a request from the exchange file, performs it over HTTP and writes
// the answer (body, received cookies, raw response header block) back into the same file.

#include "core/text.h"

#include <atomic>

namespace qs {

// A request is secure when "https://" occurs anywhere in its URL, in any case.
bool isSecureRequest(const Text& url);
// The port a request connects to: for a secure one 443, or the port a URL beginning with
// "https://" names; otherwise the URL's port, 80 when it names none.
int requestPort(const Text& url);

// Runs one request. `abandoned`, when given, is watched during the transfer: once it is set
// nobody waits for the answer any more, so the transfer stops early.
void requestWorker(ByteString& exchangeFile, const std::atomic<bool>* abandoned = nullptr);

} // namespace qs

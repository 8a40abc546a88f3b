// SPDX-License-Identifier: MIT
#pragma once
// What every curl handle of the program shares: one global initialisation, one process-wide
// cookie store (a share handle with its locks), TLS verified against the system CAs plus the
// PEM file named by QINGSUO_CA_FILE, and never a proxy taken from the environment.

#include <curl/curl.h>

#include <optional>
#include <string>
#include <string_view>

namespace qs {

// Safe to call from any thread, any number of times; initialises curl once.
void ensureCurlInitialised();
// The process-wide cookie store. Handles that should use it also need CURLOPT_COOKIEFILE "".
CURLSH* curlCookieShare();
// Sets the options every handle needs: no signals, the trusted CAs, no proxy (a caller that
// wants one sets CURLOPT_PROXY afterwards).
void applyCommonCurlOptions(CURL* handle);
// The URL as it goes on the wire. curl cannot put a space, a control byte or a "#" into a request
// target (it refuses the first two and takes "#" for the start of a fragment it never sends), so
// those are percent-encoded: a space as %20, "#" as %23 (it is part of the path or query here),
// the other bytes below 0x20 and 0x7F as %XX. Every other byte stays as it is, an existing %XX
// included; curl itself sends bytes of 0x80 and above percent-encoded. A URL holding a CR or an
// LF gives nothing: it would smuggle header lines into the request.
std::optional<std::string> wireUrl(std::string_view url);
// Sets CURLOPT_URL to wireUrl(url). False, with nothing set, when the URL is refused or curl can
// make no request of it (no host, a port out of range), so a failure is known before anything
// goes out.
bool setRequestUrl(CURL* handle, std::string_view url);
// A write callback that appends what arrives to the std::string given as CURLOPT_WRITEDATA.
size_t appendToString(char* data, size_t size, size_t count, void* target);
// Puts one cookie into the process-wide store as if `host` had set it; `cookie` is the value of a
// Set-Cookie line (name=value and its attributes).
void storeCookie(const std::string& host, const std::string& cookie);
// Empties the process-wide cookie store.
void clearCookieStore();

} // namespace qs

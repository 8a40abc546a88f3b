// SPDX-License-Identifier: MIT
#pragma once
// What every curl handle of the program shares: one global initialisation, one process-wide
// cookie store (a share handle with its locks), TLS verified against the system CAs plus the
// PEM file named by QINGSUO_CA_FILE, and never a proxy taken from the environment.

#include <curl/curl.h>

#include <string>

namespace qs {

// Safe to call from any thread, any number of times; initialises curl once.
void ensureCurlInitialised();
// The process-wide cookie store. Handles that should use it also need CURLOPT_COOKIEFILE "".
CURLSH* curlCookieShare();
// Sets the options every handle needs: no signals, the trusted CAs, no proxy (a caller that
// wants one sets CURLOPT_PROXY afterwards).
void applyCommonCurlOptions(CURL* handle);
// A write callback that appends what arrives to the std::string given as CURLOPT_WRITEDATA.
size_t appendToString(char* data, size_t size, size_t count, void* target);
// Puts one cookie into the process-wide store as if `host` had set it; `cookie` is the value of a
// Set-Cookie line (name=value and its attributes).
void storeCookie(const std::string& host, const std::string& cookie);
// Empties the process-wide cookie store.
void clearCookieStore();

} // namespace qs

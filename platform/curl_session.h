// SPDX-License-Identifier: MIT
#pragma once
// What every curl handle of the program shares: one global initialisation, the web session (one
// cookie store, a share handle with its locks, and TLS verified against the system CAs plus an
// extra PEM file), the program's agent, never a proxy taken from the environment, and the rules
// for the answers held in memory.

#include <curl/curl.h>

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qs {

// Safe to call from any thread, any number of times; initialises curl once per process.
void ensureCurlInitialised();

// The state the program's transfers share: the cookie store every request of the web client reads
// and fills, and the certificate authorities every secure transfer trusts. One per program, built
// at the top and destroyed after every transfer that uses it has ended.
class WebSession {
public:
    // Trusts the system's authorities and, when `extraCaFile` names a PEM file, those in it too.
    // Nothing of curl is set up before the first transfer asks for it (prepare()): a program
    // that never goes on the network (a search on the command line) pays nothing for it.
    explicit WebSession(const std::string& extraCaFile = {});
    ~WebSession();
    WebSession(const WebSession&) = delete;
    WebSession& operator=(const WebSession&) = delete;

    // Sets curl and the session up, once; any thread. Every transfer calls it before it makes its
    // handle (the calls below do so themselves).
    void prepare() const;
    // Sets the options every handle needs: no signals, the trusted CAs, no proxy (a caller that
    // wants one sets CURLOPT_PROXY afterwards), the program's agent (programAgent(); a caller that
    // must send another sets CURLOPT_USERAGENT afterwards) and the decoding of compressed answers.
    // The handle's header list must end with withoutEncodingOffer(), or curl announces the
    // encodings it decodes.
    void applyCommonOptions(CURL* handle) const;
    // Makes the handle read and fill the session's cookie store.
    void useCookieStore(CURL* handle) const;
    // Puts one cookie into the store as if `host` had set it; `cookie` is the value of a
    // Set-Cookie line (name=value and its attributes).
    void storeCookie(const std::string& host, const std::string& cookie) const;
    // Empties the cookie store.
    void clearCookies() const;

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* session);
    static void unlock(CURL*, curl_lock_data data, void* session);
    void cookieListCommand(const std::string& command) const;

    const std::string extraCaFile_;
    mutable std::once_flag prepared_;
    mutable CURLSH* share_ = nullptr;
    mutable std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
    // The system bundle followed by the extra file; empty when no extra file is named, and the
    // system's own store is used as it is. Handles borrow it without a copy.
    mutable std::string caBundle_;
};

// "qingsuo/<version> (+<home page>)": the User-Agent of every request of the program's own.
// File hosts commonly refuse a request that names no agent at all, which is what curl sends
// unless told otherwise.
const char* programAgent();
// Appends to a handle's header list the entry that keeps curl's Accept-Encoding line off the
// wire. Some servers compress an answer unasked (a precompressed file served as it is); curl
// decodes gzip and deflate answers all the same, so nothing is announced and the request goes out
// as it always did, while an answer compressed anyway still reads as its plain bytes. Returns the
// list (a new one when `list` is null).
curl_slist* withoutEncodingOffer(curl_slist* list);
// The Content-Encoding the transfer's final answer named (and curl decoded), empty for none.
std::string answerEncoding(CURL* handle);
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

// Frees a curl handle or header list when its owner goes (std::unique_ptr's deleter).
struct CurlFree {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The most bytes of one answer the program holds in memory. An answer is a version marker, an
// id, a web page or a cover picture, all far smaller; a server that sends more, or streams
// without end, must not be able to take the machine's memory. The archive is not held in memory
// and is not bound by it (it goes to its file as it arrives).
inline constexpr curl_off_t kAnswerLimit = curl_off_t{64} << 20;

// An answer gathered in memory, kAnswerLimit bytes at most. One that is longer, or announces a
// length that is longer, ends its transfer as it crosses the limit: what arrived of it is not the
// answer, and `tooLarge` says so.
struct BoundedAnswer {
    std::string bytes;
    bool tooLarge = false;
};
// Makes the handle's transfer write its body into `answer` (and refuse one announced too long).
void collectAnswer(CURL* handle, BoundedAnswer& answer);
// Whether the transfer that ended with `result` was ended by the limit.
bool endedByAnswerLimit(const BoundedAnswer& answer, CURLcode result);
// Why such a transfer failed, as the diagnostics say it.
const char* answerLimitReason();

// Follows the header lines of a transfer (as its CURLOPT_HEADERFUNCTION sees them) to tell whether
// the final response's header block arrived whole, ended by its empty line. curl takes a
// connection closed in the middle of the block, or right after the status line, for a complete
// answer with nothing in it; it is no answer. Each status line (of a redirect, of an interim
// answer) starts a new block.
struct HeaderBlockEnd {
    bool ended = false;
    bool begun = false;
    void see(std::string_view line) {
        if (line.substr(0, 5) == "HTTP/") {
            begun = true;
            ended = false;
        } else if (begun && (line == "\r\n" || line == "\n")) {
            ended = true;
        }
    }
};

} // namespace qs

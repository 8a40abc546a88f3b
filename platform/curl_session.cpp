// SPDX-License-Identifier: MIT
#include "platform/curl_session.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

namespace qs {
namespace {

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool namesDomain(const std::string& cookie) {
    std::string lower;
    for (char c : cookie) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return lower.find("domain=") != std::string::npos;
}

} // namespace

void ensureCurlInitialised() {
    static std::once_flag once;
    // Process-wide set-up, not running work: curl's own tables stay until the process ends.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

WebSession::WebSession(const std::string& extraCaFile) : extraCaFile_(extraCaFile) {}

WebSession::~WebSession() {
    if (share_) curl_share_cleanup(share_);
}

void WebSession::prepare() const {
    std::call_once(prepared_, [this] {
        ensureCurlInitialised();
        share_ = curl_share_init();
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &WebSession::lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &WebSession::unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, const_cast<WebSession*>(this));
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        if (!extraCaFile_.empty()) {
            caBundle_ = readWhole("/etc/ssl/certs/ca-certificates.crt");
            if (!caBundle_.empty() && caBundle_.back() != '\n') caBundle_ += '\n';
            caBundle_ += readWhole(extraCaFile_);
        }
    });
}

void WebSession::lock(CURL*, curl_lock_data data, curl_lock_access, void* session) {
    static_cast<WebSession*>(session)->locks_[data].lock();
}

void WebSession::unlock(CURL*, curl_lock_data data, void* session) {
    static_cast<WebSession*>(session)->locks_[data].unlock();
}

void WebSession::applyCommonOptions(CURL* handle) const {
    prepare();
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caBundle_.empty()) {
        curl_blob blob{const_cast<char*>(caBundle_.data()), caBundle_.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
    }
    curl_easy_setopt(handle, CURLOPT_USERAGENT, programAgent());
    // "" decodes every encoding this curl knows; the header list's empty entry keeps the offer
    // itself from being sent.
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
}

void WebSession::useCookieStore(CURL* handle) const {
    prepare();
    curl_easy_setopt(handle, CURLOPT_SHARE, share_);
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
}

// COOKIELIST commands go through a handle attached to the share; the handle's own transfer
// options do not matter.
void WebSession::cookieListCommand(const std::string& command) const {
    prepare();
    CURL* handle = curl_easy_init();
    if (!handle) return;
    useCookieStore(handle);
    curl_easy_setopt(handle, CURLOPT_COOKIELIST, command.c_str());
    curl_easy_cleanup(handle);
}

void WebSession::storeCookie(const std::string& host, const std::string& cookie) const {
    // A cookie of a response carries no domain of its own; without one the store would send it
    // to every host.
    cookieListCommand("Set-Cookie: " + cookie + (namesDomain(cookie) ? "" : "; domain=" + host));
}

void WebSession::clearCookies() const {
    cookieListCommand("ALL");
}

const char* programAgent() {
    return "qingsuo/" QINGSUO_AGENT_VERSION " (+" QINGSUO_AGENT_HOMEPAGE ")";
}

curl_slist* withoutEncodingOffer(curl_slist* list) {
    return curl_slist_append(list, "Accept-Encoding:");
}

std::string answerEncoding(CURL* handle) {
    curl_header* header = nullptr;
    if (curl_easy_header(handle, "Content-Encoding", 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header)
        return {};
    return header->value;
}

std::optional<std::string> wireUrl(std::string_view url) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string wire;
    wire.reserve(url.size());
    for (char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\r' || byte == '\n') return std::nullopt;
        if (byte <= 0x20 || byte == 0x7F || byte == '#') {
            wire += '%';
            wire += kHex[byte >> 4];
            wire += kHex[byte & 0x0F];
        } else {
            wire += c;
        }
    }
    return wire;
}

bool setRequestUrl(CURL* handle, std::string_view url) {
    std::optional<std::string> wire = wireUrl(url);
    if (!wire) return false;
    CURLU* parsed = curl_url();
    if (!parsed) return false;
    // Dot segments are kept as they are: only whether a request can be made of the URL counts here.
    const bool usable = curl_url_set(parsed, CURLUPART_URL, wire->c_str(), CURLU_PATH_AS_IS) == CURLUE_OK;
    curl_url_cleanup(parsed);
    return usable && curl_easy_setopt(handle, CURLOPT_URL, wire->c_str()) == CURLE_OK;
}

namespace {

size_t appendBounded(char* data, size_t size, size_t count, void* target) {
    auto& answer = *static_cast<BoundedAnswer*>(target);
    const std::size_t n = size * count;
    if (n > static_cast<std::size_t>(kAnswerLimit) - answer.bytes.size()) {
        answer.tooLarge = true;
        return 0; // anything but n ends the transfer
    }
    // Past 1 MiB an answer is given room for the whole limit at once: the system hands out that
    // memory only as it is written, and the answer is not copied again each time it doubles.
    if (answer.bytes.size() + n > answer.bytes.capacity() && answer.bytes.size() >= (std::size_t{1} << 20))
        answer.bytes.reserve(static_cast<std::size_t>(kAnswerLimit));
    answer.bytes.append(data, n);
    return n;
}

} // namespace

void collectAnswer(CURL* handle, BoundedAnswer& answer) {
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendBounded);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
    // An announced length over the limit is refused before a byte of the body is read.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, kAnswerLimit);
}

bool endedByAnswerLimit(const BoundedAnswer& answer, CURLcode result) {
    return answer.tooLarge || result == CURLE_FILESIZE_EXCEEDED;
}

const char* answerLimitReason() {
    static const std::string reason =
        "the answer is longer than the " + std::to_string(kAnswerLimit >> 20) + " MiB an answer may have";
    return reason.c_str();
}

} // namespace qs

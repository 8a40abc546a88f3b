// SPDX-License-Identifier: MIT
#include "platform/curl_session.h"

#include "platform/config.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

namespace qs {
namespace {

std::once_flag initOnce;
CURLSH* share = nullptr;
std::mutex shareLocks[CURL_LOCK_DATA_LAST];
// The system bundle + QINGSUO_CA_FILE, empty when no extra file is named. Handles borrow it
// without a copy, so it is never destroyed: a transfer still running while the process exits may
// yet open a connection with it.
std::string& caBundle() {
    static auto* bundle = new std::string;
    return *bundle;
}

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
    shareLocks[data].lock();
}
void unlockShare(CURL*, curl_lock_data data, void*) {
    shareLocks[data].unlock();
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void initialise() {
    curl_global_init(CURL_GLOBAL_ALL);
    share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lockShare);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlockShare);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    if (std::string extra = extraCaFile(); !extra.empty()) {
        std::string& bundle = caBundle();
        bundle = readWhole("/etc/ssl/certs/ca-certificates.crt");
        if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
        bundle += readWhole(extra);
    }
}

} // namespace

void ensureCurlInitialised() {
    std::call_once(initOnce, initialise);
}

CURLSH* curlCookieShare() {
    ensureCurlInitialised();
    return share;
}

void applyCommonCurlOptions(CURL* handle) {
    ensureCurlInitialised();
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (std::string& bundle = caBundle(); !bundle.empty()) {
        curl_blob blob{bundle.data(), bundle.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
    }
    curl_easy_setopt(handle, CURLOPT_USERAGENT, programAgent());
    // "" decodes every encoding this curl knows; the header list's empty entry keeps the offer
    // itself from being sent.
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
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

namespace {

// COOKIELIST commands go through a handle attached to the share; the handle's own transfer
// options do not matter.
void cookieListCommand(const std::string& command) {
    ensureCurlInitialised();
    CURL* handle = curl_easy_init();
    if (!handle) return;
    curl_easy_setopt(handle, CURLOPT_SHARE, curlCookieShare());
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(handle, CURLOPT_COOKIELIST, command.c_str());
    curl_easy_cleanup(handle);
}

bool namesDomain(const std::string& cookie) {
    std::string lower;
    for (char c : cookie) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return lower.find("domain=") != std::string::npos;
}

} // namespace

void storeCookie(const std::string& host, const std::string& cookie) {
    // A cookie of a response carries no domain of its own; without one the store would send it
    // to every host.
    cookieListCommand("Set-Cookie: " + cookie + (namesDomain(cookie) ? "" : "; domain=" + host));
}

void clearCookieStore() {
    cookieListCommand("ALL");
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
    // Never destroyed: a request worker may still be ending while the process exits.
    static const auto* reason = new std::string(
        "the answer is longer than the " + std::to_string(kAnswerLimit >> 20) + " MiB an answer may have");
    return reason->c_str();
}

} // namespace qs

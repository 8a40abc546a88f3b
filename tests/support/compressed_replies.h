// SPDX-License-Identifier: MIT
#pragma once
// Answers of servers found on the web rather than our own, for every reader of answers (the web
// client, the HTTP file reader, the download manager): bodies compressed although the request
// offered no encoding (a server handing out a precompressed file as it is), a compressed body
// that inflates past the answer limit, and a file host that refuses requests naming no agent.

#include "tests/support/hostile_replies.h"
#include "tests/support/loopback_server.h"
#include "tests/support/zlib_compression.h"

#include <string>
#include <vector>

namespace qs::test {

// `body` in chunks of at most `piece` bytes, with the last chunk and the empty trailer.
inline std::string inChunks(const std::string& body, std::size_t piece) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t at = 0; at < body.size(); at += piece) {
        const std::string part = body.substr(at, piece);
        std::string size;
        for (std::size_t n = part.size(); n > 0; n /= 16) size.insert(size.begin(), kHex[n % 16]);
        out += size + "\r\n" + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

struct CompressedReply {
    const char* what;
    std::string reply;      // the whole reply, its body compressed
    std::string compressed; // the body as it went on the wire, before any chunking
};

// `plain` compressed unasked, each way a server does it.
inline std::vector<CompressedReply> compressedAnswers(const std::string& plain) {
    const std::string gzip = gzipped(plain);
    const std::string zlib = deflated(plain);
    return {
        {"gzip with its length", httpReply("200 OK", "Content-Encoding: gzip\r\n", gzip), gzip},
        {"gzip in chunks",
         "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\nConnection: "
         "close\r\n\r\n" +
             inChunks(gzip, 100),
         gzip},
        {"deflate with its length", httpReply("200 OK", "Content-Encoding: deflate\r\n", zlib), zlib},
        {"x-gzip, the old name", httpReply("200 OK", "Content-Encoding: x-gzip\r\n", gzip), gzip},
    };
}

// A gzip body of zeros that inflates to `size` bytes; 64 MiB of zeros compress to about 64 KB.
inline std::string gzipReplyInflatingTo(std::uint64_t size) {
    return httpReply("200 OK", "Content-Encoding: gzip\r\n", gzipped(std::string(size, '\0')));
}

// A file host that refuses requests naming no agent, as the rule `if ($http_user_agent = "")
// { return 403; }` makes nginx do: it answers them with an error page, the others with `body`.
inline LoopbackServer::Responder refusingRequestsWithoutAgent(const std::string& body) {
    return [body](const std::string& request) {
        const std::size_t at = request.find("\r\nUser-Agent:");
        const bool named = at != std::string::npos &&
                           request.find_first_not_of(" \t", at + 13) != request.find("\r\n", at + 13);
        return named ? httpReply("200 OK", "", body) : httpReply("403 Forbidden", "", "forbidden");
    };
}

} // namespace qs::test

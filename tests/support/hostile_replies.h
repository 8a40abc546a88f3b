// SPDX-License-Identifier: MIT
#pragma once
// Answers of servers that mean harm or have lost their way, for every reader of answers (the web
// client, the HTTP file reader, the download manager): played by a LoopbackServer as a reply and
// the bytes that follow it. Each reader's tests say what it makes of them.

#include "platform/curl_session.h"
#include "tests/support/loopback_server.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qs::test {

struct HostileReply {
    const char* what;
    std::string reply;                   // what the server answers first
    LoopbackServer::Continuation more{}; // what follows it, if anything
    bool headerWhole = false;            // its header block is sound, only its body is not
};

// `total` body bytes after the reply, in pieces of 64 KiB, or without end when total is 0.
inline LoopbackServer::Continuation bodyBytes(std::uint64_t total) {
    return [total](std::uint64_t sent) {
        static const std::string piece(64 * 1024, 'z');
        if (total == 0) return piece;
        return piece.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), total - sent)));
    };
}

// The head of a reply whose body is ended by the server closing the connection.
inline std::string headUntilClose() {
    return "HTTP/1.1 200 OK\r\nSet-Cookie: long=1; path=/\r\nConnection: close\r\n\r\n";
}

constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(kAnswerLimit);

// Answers at the limit and past it. The first is the longest answer a reader takes whole.
inline std::vector<HostileReply> answersAroundTheLimit() {
    return {
        {"exactly the limit", headUntilClose(), bodyBytes(kLimit)},
        {"one byte over the limit", headUntilClose(), bodyBytes(kLimit + 1)},
        {"a body without end", headUntilClose(), bodyBytes(0)},
        {"chunks without end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
         [](std::uint64_t) { return "10000\r\n" + std::string(0x10000, 'c') + "\r\n"; }},
        // Refused before a byte of the body is read.
        {"a length over the limit announced",
         "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kLimit + 1) + "\r\n\r\n", bodyBytes(0)},
        {"a length past any number announced",
         "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nbody"},
    };
}

// Answers no reader can take for one: nothing in them may be used.
inline std::vector<HostileReply> brokenAnswers() {
    return {
        {"closed in the middle of the header", "HTTP/1.1 200 OK\r\nSet-Cookie: cut=1\r\nContent-Le"},
        {"closed after the status line", "HTTP/1.1 200 OK\r\n"},
        {"a status line without a status",
         "HTTP/1.1 OK\r\nSet-Cookie: bad=1\r\nContent-Length: 4\r\n\r\nbody"},
        {"a status line of another protocol",
         "SPDY/3 200 OK\r\nSet-Cookie: bad=1\r\nContent-Length: 4\r\n\r\nbody"},
        {"no status line at all", "<html>a page without a head</html>"},
        {"a negative length", "HTTP/1.1 200 OK\r\nSet-Cookie: bad=1\r\nContent-Length: -5\r\n\r\nbody"},
        {"a chunk size past any number",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFF\r\nbody\r\n0\r\n\r\n",
         {},
         true},
        {"a header line of 10 MB", "HTTP/1.1 200 OK\r\nSet-Cookie: bad=1\r\nX-Filler: " +
                                       std::string(10u << 20, 'h') + "\r\nContent-Length: 4\r\n\r\nbody"},
        {"header lines without end", "HTTP/1.1 200 OK\r\nSet-Cookie: bad=1\r\n",
         [](std::uint64_t) { return "X-Filler: " + std::string(1000, 'h') + "\r\n"; }},
    };
}

// Certificates a client must refuse although the server is the one it asked for.
inline const std::pair<const char*, ServerCertificate> kRefusedCertificates[] = {
    {"an expired certificate", ServerCertificate::Expired},
    {"a certificate for another host", ServerCertificate::WrongHost},
    {"a certificate of an unknown authority", ServerCertificate::UnknownAuthority},
};

} // namespace qs::test

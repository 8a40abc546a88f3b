// SPDX-License-Identifier: MIT
#pragma once
// How one source's turn in a lookup ended, told from what its request gave: its files, or why
// there are none ("the site has nothing" apart from "the site is broken").

#include "torrent/source_definition.h"
#include "torrent/source_rows.h"

#include <string>
#include <vector>

namespace qs {

enum class VerdictKind {
    Ok,
    NoResults,
    LayoutChanged,
    Blocked,
    Http,
    Timeout,
    Network,
    TooLarge,
    BackedOff,
    BadDefinition
};

struct Verdict {
    VerdictKind kind = VerdictKind::Network;
    int count = 0;      // Ok: the files listed
    int status = 0;     // Http: the status
    std::string reason; // BadDefinition: what is wrong with the definition (DefinitionError::text)

    // "ok 3", "no-results", "layout-changed", "blocked", "http 404", "timeout", "network",
    // "too-large", "backed-off", "bad-definition".
    std::string text() const;

    friend bool operator==(const Verdict&, const Verdict&) = default;
};

// What one request gave, whatever carried it.
struct SourceAnswer {
    enum class Failure {
        None,     // an HTTP answer: status, content type and body below
        Connect,  // no connection (refused, unreachable, the host not found)
        Tls,      // the TLS handshake or the certificate failed
        Timeout,  // no whole answer within the source's time-out
        TooLarge, // the answer passed the size an answer may have
        Other,    // any other transport failure (the connection broke mid-answer, ...)
    };
    Failure failure = Failure::None;
    long status = 0;
    std::string contentType; // the Content-Type header's value
    std::string body;
};

struct SourceOutcome {
    Verdict verdict;
    std::vector<SourceRow> rows; // the files, in the page's order (only for Ok)
    // For the diagnostics, when a 2xx page was read: the converter it was read with, the row
    // expression's matches and those of them without a valid info-hash.
    std::string charset;
    int matches = 0;
    int invalid = 0;
};

// The verdict on one answer, and its files:
//   no connection, TLS failed or another transport failure: network; time-out: timeout; too
//   large: too-large; status 403 or 429: blocked; another status outside 2xx: http NNN; a 2xx
//   page with rows that have a valid info-hash: ok N; else one of the `blocked` texts in the
//   page: blocked; else one of the `no_results` texts: no-results; else (no rows, or rows
//   without a valid info-hash): layout-changed.
SourceOutcome judgeSourceAnswer(const SourceDefinition& definition, const SourceAnswer& answer);

// Whether the source's next URL (a mirror) is asked after this answer: no connection, TLS
// failed, a time-out, or a 5xx status.
bool triesNextMirror(const SourceAnswer& answer);

// What a verdict does to the source's back-off: network, timeout, http 5xx and blocked count as
// failures; ok and no-results reset it; the others leave it as it is.
enum class BackoffEffect { Failure, Success, None };
BackoffEffect backoffEffect(const Verdict& verdict);

} // namespace qs

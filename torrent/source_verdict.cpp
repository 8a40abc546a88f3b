// SPDX-License-Identifier: MIT
#include "torrent/source_verdict.h"

#include "torrent/source_page_text.h"

namespace qs {
namespace {

// A plain case-sensitive substring test against each text in turn; an empty list never matches.
bool holdsAny(const QString& page, const std::vector<QString>& texts) {
    for (const QString& t : texts)
        if (page.contains(t)) return true;
    return false;
}

// A verdict that carries only its kind, with count, status and reason left empty.
Verdict verdictOf(VerdictKind kind) {
    return Verdict{kind, 0, 0, {}};
}

// An outcome without a page: no files, nothing read.
SourceOutcome outcomeOf(Verdict verdict) {
    SourceOutcome outcome;
    outcome.verdict = std::move(verdict);
    return outcome;
}

} // namespace

std::string Verdict::text() const {
    switch (kind) {
    case VerdictKind::Ok:
        return "ok " + std::to_string(count);
    case VerdictKind::NoResults:
        return "no-results";
    case VerdictKind::LayoutChanged:
        return "layout-changed";
    case VerdictKind::Blocked:
        return "blocked";
    case VerdictKind::Http:
        return "http " + std::to_string(status);
    case VerdictKind::Timeout:
        return "timeout";
    case VerdictKind::Network:
        return "network";
    case VerdictKind::TooLarge:
        return "too-large";
    case VerdictKind::BackedOff:
        return "backed-off";
    case VerdictKind::BadDefinition:
        return "bad-definition";
    }
    // Reached only for a value outside the listed kinds, such as one cast from an integer.
    return "network";
}

SourceOutcome judgeSourceAnswer(const SourceDefinition& definition, const SourceAnswer& answer) {
    using Failure = SourceAnswer::Failure;
    // Transport failures are settled before any status is looked at; only an answer without a
    // failure goes on to the HTTP checks.
    switch (answer.failure) {
    case Failure::None:
        break;
    case Failure::Timeout:
        return outcomeOf(verdictOf(VerdictKind::Timeout));
    case Failure::TooLarge:
        return outcomeOf(verdictOf(VerdictKind::TooLarge));
    case Failure::Connect:
    case Failure::Tls:
    case Failure::Other:
        return outcomeOf(verdictOf(VerdictKind::Network));
    }
    // No status at all means no HTTP answer came.
    if (answer.status <= 0) return outcomeOf(verdictOf(VerdictKind::Network));
    // 403 and 429 are tested before the general range test, so they become blocked rather than
    // "http 403".
    if (answer.status == 403 || answer.status == 429) return outcomeOf(verdictOf(VerdictKind::Blocked));
    // Anything outside 200..299 is an http verdict with its status: 404 gives "http 404", and 304
    // does too.
    if (answer.status < 200 || answer.status > 299)
        return outcomeOf(Verdict{VerdictKind::Http, 0, static_cast<int>(answer.status), {}});

    PageText page = sourcePageText(answer.body, answer.contentType, definition.charset);
    SourceRows found = sourceRows(definition, page.text);
    // Starts as layout-changed, so a 2xx page with no rows and neither kind of marker text keeps
    // that verdict; charset and counts are filled in whatever the verdict becomes.
    SourceOutcome outcome = outcomeOf(verdictOf(VerdictKind::LayoutChanged));
    outcome.charset = std::move(page.charset);
    outcome.matches = found.matches;
    outcome.invalid = found.invalid;
    // Rows first: a page that lists files is not refused for a word like "captcha" elsewhere on it.
    if (!found.rows.empty()) {
        // The count is the number of rows found: three rows give "ok 3".
        outcome.verdict = Verdict{VerdictKind::Ok, static_cast<int>(found.rows.size()), 0, {}};
        outcome.rows = std::move(found.rows);
    } else if (holdsAny(page.text, definition.blocked)) {
        outcome.verdict = verdictOf(VerdictKind::Blocked);
    } else if (holdsAny(page.text, definition.noResults)) {
        outcome.verdict = verdictOf(VerdictKind::NoResults);
    }
    return outcome;
}

bool triesNextMirror(const SourceAnswer& answer) {
    using Failure = SourceAnswer::Failure;
    switch (answer.failure) {
    case Failure::Connect:
    case Failure::Tls:
    case Failure::Timeout:
        return true;
    case Failure::TooLarge:
    case Failure::Other:
        // An oversize answer or a transfer that broke some other way is not tried again on a
        // mirror.
        return false;
    case Failure::None:
        break;
    }
    // An HTTP answer moves on only for 500..599; 403, 404 or a 2xx page all return false.
    return answer.status >= 500 && answer.status <= 599;
}

BackoffEffect backoffEffect(const Verdict& verdict) {
    switch (verdict.kind) {
    case VerdictKind::Network:
    case VerdictKind::Timeout:
    case VerdictKind::Blocked:
        return BackoffEffect::Failure;
    case VerdictKind::Http:
        // Only server errors count against the source; "http 404" leaves the back-off unchanged.
        return verdict.status >= 500 && verdict.status <= 599 ? BackoffEffect::Failure : BackoffEffect::None;
    case VerdictKind::Ok:
    case VerdictKind::NoResults:
        return BackoffEffect::Success;
    case VerdictKind::LayoutChanged:
    case VerdictKind::TooLarge:
    case VerdictKind::BackedOff:
    case VerdictKind::BadDefinition:
        return BackoffEffect::None;
    }
    return BackoffEffect::None;
}

} // namespace qs

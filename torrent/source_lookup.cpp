// SPDX-License-Identifier: MIT
#include "torrent/source_lookup.h"

#include "platform/cancel_token.h"
#include "platform/environment.h"
#include "platform/http_get.h"
#include "platform/log_categories.h"
#include "torrent/site_markup.h"
#include "torrent/source_search_url.h"

#include <QString>

#include <mutex>
#include <system_error>
#include <thread>

namespace qs {
namespace {

// Runs a torrent lookup across the built-in site and every extra source, and turns each source's
// HTTP answer into a SourceReport. askSource walks a definition's mirror URLs with one shared
// HttpGet. It moves on only when triesNextMirror accepts the answer and a later URL remains, and
// judgeSourceAnswer gives the verdict and rows. lookupAllSources gives every source a slot (0 for
// the built-in site) and starts each on its own jthread. All reports go through one mutex-guarded
// lambda, so the caller's callback never overlaps and is skipped once the token is cancelled; the
// optional backoff is read before a source starts and written after it ends.
SourceReport reportOf(const std::string& name, const std::string& fileName, Verdict verdict) {
    SourceReport report;
    report.name = name;
    report.fileName = fileName;
    report.verdict = std::move(verdict);
    return report;
}

// A transfer's failure, or an HTTP status outside 2xx, for the verdict's details.
std::string whatWentWrong(const HttpReply& reply) {
    // A transfer failure takes precedence over the status; the empty string means the reply counts
    // as fine and adds nothing to the list of failures.
    if (reply.failure != TransferFailure::None) return transferFailureName(reply.failure);
    if (reply.status < 200 || reply.status > 299) return "status " + std::to_string(reply.status);
    return {};
}

} // namespace

// Folds the transport's failure kinds into the fewer kinds the verdicts tell apart: refused and
// connect both become Connect, and broken-off, cancelled and other become Other. Status, content
// type and body are carried over, the body as a std::string.
SourceAnswer sourceAnswerOf(const HttpReply& reply) {
    SourceAnswer answer;
    switch (reply.failure) {
    case TransferFailure::None:
        answer.failure = SourceAnswer::Failure::None;
        break;
    case TransferFailure::Refused:
    case TransferFailure::Connect:
        answer.failure = SourceAnswer::Failure::Connect;
        break;
    case TransferFailure::Tls:
        answer.failure = SourceAnswer::Failure::Tls;
        break;
    case TransferFailure::Timeout:
        answer.failure = SourceAnswer::Failure::Timeout;
        break;
    case TransferFailure::TooLarge:
        answer.failure = SourceAnswer::Failure::TooLarge;
        break;
    case TransferFailure::BrokenOff:
    case TransferFailure::Cancelled:
    case TransferFailure::Other:
        answer.failure = SourceAnswer::Failure::Other;
        break;
    }
    answer.status = reply.status;
    answer.contentType = reply.contentType;
    answer.body = reply.body.str();
    return answer;
}

SourceReport askSource(const SourceDefinition& definition, const Text& code, const Environment& environment,
                       CancelToken* token) {
    const std::vector<std::string> urls = sourceSearchUrls(definition, code);
    HttpGet request;
    // Each header is sent as one "Name: value" line on every URL tried.
    for (const auto& [name, value] : definition.headers) request.extraHeaders.push_back(name + ": " + value);
    // The time-out bounds each request as a whole, connecting included.
    request.connectMs = static_cast<long>(definition.timeout.count());
    request.stallMs = static_cast<long>(definition.timeout.count());
    request.totalTimeout = definition.timeout;

    SourceReport report;
    report.name = definition.name;
    std::vector<std::string> failures;
    // The same request is reused for each URL; report.url is overwritten each turn, so it ends as
    // the last URL asked, the one whose answer gave the verdict.
    for (const std::string& url : urls) {
        qCDebug(lcTorrent).noquote() << "source" << QString::fromStdString(definition.name) << "asks"
                                     << QString::fromStdString(url);
        request.url = url;
        const HttpReply reply = httpGet(request, *environment.web, token);
        const SourceAnswer answer = sourceAnswerOf(reply);
        report.url = url;
        const std::string wrong = whatWentWrong(reply);
        // Every failed or non-2xx answer is remembered, the judged one included, so the detail can
        // name each mirror that went wrong.
        if (!wrong.empty()) failures.push_back(url + ": " + wrong);
        // A cancelled lookup stops here, after its failure is noted but before any verdict is
        // judged, so report.verdict keeps its default.
        if (token && token->cancelled()) break;
        // The last URL is always judged, whatever its answer; an earlier one is passed over only
        // when triesNextMirror says so. With two mirrors and a timeout on the first, the second is
        // asked and its answer gives the verdict.
        if (&url != &urls.back() && triesNextMirror(answer)) continue;
        SourceOutcome outcome = judgeSourceAnswer(definition, answer);
        report.verdict = outcome.verdict;
        for (SourceRow& row : outcome.rows) report.files.push_back({std::move(row.title), row.infoHash});
        // The reading summary is written only when the answer had a charset or matched at least
        // one row.
        if (outcome.matches > 0 || !outcome.charset.empty())
            report.detail = "read as " + outcome.charset + ", " + std::to_string(outcome.matches) +
                            " matches, " + std::to_string(outcome.invalid) + " without a valid info-hash";
        break;
    }
    std::string told;
    // Failures are joined with "; ", e.g. "u1: timeout; u2: status 503".
    for (const std::string& f : failures) told += (told.empty() ? "" : "; ") + f;
    // The mirrors that failed first, then how the answer that gave the verdict was read, each
    // named by its address so one mirror's status is not taken for another's page.
    if (!told.empty())
        report.detail = told + (report.detail.empty() ? "" : "; " + report.url + ": " + report.detail);
    return report;
}

std::vector<SourceFile> sourcesToAsk(const Environment& environment) {
    std::vector<SourceFile> all = loadSourceFiles(environment.programFolder, environment.configHome);
    std::vector<SourceFile> asked;
    for (SourceFile& file : all)
        if (!file.parsed.ok() || file.parsed.definition->enabled) asked.push_back(std::move(file));
    return asked;
}

void lookupAllSources(const Text& code, const Environment& environment,
                      const std::vector<SourceFile>& sources, SourceBackoff* backoff,
                      const SourceReported& reported, CancelToken* token) {
    // One slot per extra source plus slot 0 for the built-in site; every report carries this
    // count.
    const int sourceCount = static_cast<int>(sources.size()) + 1;
    std::mutex reporting;
    auto report = [&](int slot, SourceReport r) {
        r.slot = slot;
        r.sourceCount = sourceCount;
        qCDebug(lcTorrent).noquote() << "source" << QString::fromStdString(r.name) << "verdict"
                                     << QString::fromStdString(r.verdict.text())
                                     << QString::fromStdString(r.detail);
        // The lock serialises the callback across threads, and the cancellation check sits under
        // it so no report is delivered once a cancellation has been seen.
        std::lock_guard lock(reporting);
        if (token && token->cancelled()) return;
        reported(r);
    };

    const Text site = "https://" + environment.hosts.torrent;
    auto askBuiltIn = [&] {
        qCDebug(lcTorrent).nospace() << "source " << kBuiltInSourceName << " asks "
                                     << loggedBytes(site + Text(torrent_site::kSearchPath) + code);
        // The built-in lookup gives its own verdict, files and result-page flag; its report has no
        // fileName and its url is the site's root.
        LookupResult builtIn = lookupTorrents(code, environment, token);
        SourceReport r = reportOf(kBuiltInSourceName, {}, builtIn.verdict);
        r.files = std::move(builtIn.files);
        r.resultPage = builtIn.resultPage;
        r.url = site;
        report(0, std::move(r));
    };
    // With the built-in site alone the lookup runs on the calling thread, exactly as it always has.
    if (sources.empty()) {
        askBuiltIn();
        return;
    }

    // Each source on a thread of this lookup's own, joined before it returns. The built-in site
    // goes first, so its request is under way before the others' connections are made.
    std::vector<std::jthread> asking;
    // Set when the built-in site's thread could not be started, which std::jthread signals by
    // throwing std::system_error.
    bool builtInHere = false;
    try {
        // The lambda is copied into the thread but still refers to this function's locals; asking,
        // declared after the mutex and the lambdas, is destroyed and so joined before they are.
        asking.emplace_back(askBuiltIn);
    } catch (const std::system_error&) {
        builtInHere = true; // no thread to be had: asked on this one once the others are on their way
    }
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const SourceFile& file = sources[i];
        const int slot = static_cast<int>(i) + 1;
        // A file that failed to parse is reported at once as BadDefinition, named by its file name
        // since it has no definition name; it is never asked or recorded in the backoff.
        if (!file.parsed.ok()) {
            Verdict bad{VerdictKind::BadDefinition, 0, 0, file.parsed.error.text()};
            SourceReport r = reportOf(file.fileName, file.fileName, std::move(bad));
            r.detail = file.path + ": " + file.parsed.error.text();
            report(slot, std::move(r));
            continue;
        }
        const SourceDefinition& definition = *file.parsed.definition;
        const auto now = SourceBackoff::Clock::now();
        // A backed-off source is reported without a request; its detail gives the run of failures
        // the backoff holds.
        if (backoff && backoff->isBackedOff(file.fileName, now)) {
            SourceReport r = reportOf(definition.name, file.fileName, {VerdictKind::BackedOff, 0, 0, {}});
            r.detail = "failed " + std::to_string(backoff->failures(file.fileName)) + " times in a row";
            report(slot, std::move(r));
            continue;
        }
        try {
            // The slot and file name are copied in; definition refers into sources, which outlives
            // the threads because they join before this function returns.
            asking.emplace_back([&, slot, &definition = definition, fileName = file.fileName] {
                SourceReport r = askSource(definition, code, environment, token);
                r.fileName = fileName;
                // A cancelled source neither touches the backoff nor reports, so a cancellation is
                // never counted against it.
                if (token && token->cancelled()) return;
                if (backoff) backoff->record(fileName, r.verdict, SourceBackoff::Clock::now());
                report(slot, std::move(r));
            });
        } catch (const std::system_error&) {
            // No thread to be had: the source ends at once, as an unreachable one.
            SourceReport r = reportOf(definition.name, file.fileName, {VerdictKind::Network, 0, 0, {}});
            r.detail = "no thread to ask it on";
            report(slot, std::move(r));
        }
    }

    // In the fallback the built-in site is asked here only after every extra source has been
    // started, so its wait does not delay them.
    if (builtInHere) askBuiltIn();
    // The jthreads join here, as they go.
}

} // namespace qs

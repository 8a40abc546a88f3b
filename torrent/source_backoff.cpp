// SPDX-License-Identifier: MIT
#include "torrent/source_backoff.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdlib>

namespace qs {
namespace {

// The state file is small; anything larger is not ours.
constexpr qint64 kLargestStateFile = 1024 * 1024;

// Whole seconds since the clock's epoch, cut toward zero; record() already stores `until` on a
// whole second, so the value survives the round trip through the file.
std::int64_t toSeconds(SourceBackoff::Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

} // namespace

// Any failure here (no path, no file, too large, not JSON, no "sources" object) leaves the map
// empty, so every source starts unpaused.
SourceBackoff::SourceBackoff(std::string stateFile) : stateFile_(std::move(stateFile)) {
    if (stateFile_.empty()) return;
    QFile file(QFile::decodeName(stateFile_.c_str()));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestStateFile) return;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const QJsonObject sources = document.object().value(u"sources").toObject();
    for (auto it = sources.begin(); it != sources.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        // A missing or non-number field reads as 0, which fails the range check below, so that
        // entry alone is dropped.
        const double failures = entry.value(u"failures").toDouble();
        const double until = entry.value(u"until").toDouble();
        // Entries that are not as written here are dropped one by one.
        if (!(failures >= 1 && failures <= 1000) || !(until > 0 && until < 1e12)) continue;
        // A fractional count is cut toward zero (2.7 reads as 2).
        entries_[it.key().toStdString()] = {
            static_cast<int>(failures),
            Clock::time_point(std::chrono::seconds(static_cast<std::int64_t>(until)))};
    }
}

std::string SourceBackoff::defaultStateFile() {
    // Qt 6.4's QStandardPaths has no state location; the XDG base directory rules are short.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is passed over in favour of ~/.local/state.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        const QString home = QDir::homePath();
        // An empty result makes the constructor keep the state in memory only.
        if (home.isEmpty()) return {};
        base = home + QStringLiteral("/.local/state");
    }
    return QFile::encodeName(base + QStringLiteral("/qingsuo/source-backoff.json")).toStdString();
}

// Counts below 1 are treated as a first failure; every count from 4 on gives the longest pause.
std::chrono::minutes SourceBackoff::pauseAfter(int failures) {
    if (failures <= 1) return std::chrono::minutes(1);
    if (failures == 2) return std::chrono::minutes(5);
    if (failures == 3) return std::chrono::minutes(15);
    return std::chrono::minutes(60);
}

std::optional<SourceBackoff::Clock::time_point> SourceBackoff::backedOffUntil(const std::string& fileName,
                                                                              Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(fileName);
    // An entry whose pause has ended stays in the map, so the next failure continues the ladder
    // from its count.
    if (it == entries_.end() || it->second.until <= now) return std::nullopt;
    // Example: after a second failure the pause is 5 minutes; an `until` 10 minutes ahead is more
    // than 5 minutes and 1 second away, so nothing is returned. The extra second allows for
    // record() rounding up.
    if (it->second.until - now > pauseAfter(it->second.failures) + std::chrono::seconds(1))
        return std::nullopt;
    return it->second.until;
}

int SourceBackoff::failures(const std::string& fileName) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(fileName);
    // The count stays after the pause ends and is only cleared by a success.
    return it == entries_.end() ? 0 : it->second.failures;
}

bool SourceBackoff::record(const std::string& fileName, const Verdict& verdict, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // Only a change writes the file: no effect, or a success for a source without an entry,
    // returns true at once.
    switch (backoffEffect(verdict)) {
    case BackoffEffect::None:
        return true;
    case BackoffEffect::Success:
        if (entries_.erase(fileName) == 0) return true;
        break;
    case BackoffEffect::Failure: {
        Entry& entry = entries_[fileName];
        // Capped at 1000, the largest count the constructor accepts back.
        entry.failures = std::min(entry.failures + 1, 1000);
        // Whole seconds, rounded up, as the file keeps them.
        const auto pause =
            std::chrono::ceil<std::chrono::seconds>(now.time_since_epoch()) + pauseAfter(entry.failures);
        entry.until = Clock::time_point(pause);
        break;
    }
    }
    // Saved under the same lock, so two records never write the file at the same time.
    return save();
}

bool SourceBackoff::save() const {
    // No path means memory only, which counts as written.
    if (stateFile_.empty()) return true;
    QJsonObject sources;
    for (const auto& [name, entry] : entries_)
        sources.insert(QString::fromStdString(name),
                       QJsonObject{{"failures", entry.failures},
                                   {"until", static_cast<qint64>(toSeconds(entry.until))}});
    const QString path = QFile::decodeName(stateFile_.c_str());
    // Creates missing parent folders; if that fails, open below fails and false is returned.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A reader, or a program killed while this is written, sees the old file or the new one whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QJsonDocument(QJsonObject{{"sources", sources}}).toJson());
    // Until commit succeeds the previous file stays in place; false means it was not replaced.
    return file.commit();
}

} // namespace qs

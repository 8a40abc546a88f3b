// SPDX-License-Identifier: MIT
#include "app/program.h"

#include "app/program_environment.h"

#include "app/search_wiring.h"
#include "catalogue/archive_download.h"
#include "catalogue/catalogue_store.h"
#include "catalogue/loading.h"
#include "catalogue/startup_job.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"
#include "platform/codepage.h"
#include "platform/log_categories.h"
#include "search/catalogue_search.h"
#include "search/cover_fetch.h"
#include "torrent/marks.h"
#include "torrent/merged_files.h"
#include "torrent/torrent_lookups.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include <QStringList>

#include <algorithm>
#include <csignal>
#include <cstdint>

namespace qs {
namespace {

void ignoreSignal(int) {}

// A file that grows past the size this process may write (RLIMIT_FSIZE, as a full quota is often
// set up) fails its write instead of ending the program: the download and the unpacking see the
// failure, say so in the caption and replace nothing. An empty handler rather than ignoring the
// signal, so a program started from here (the browser) gets the default back.
void surviveFileSizeLimit() {
    struct sigaction action {};
    action.sa_handler = ignoreSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, nullptr);
}

} // namespace

// The lookup whose outcome the window waits for: the row it was asked for, its number, and what
// its sources have answered so far.
struct Program::PendingLookup {
    EntryId number = 0;
    RowId row;
    std::optional<MergedFiles> files;
    std::vector<std::optional<SourceReport>> reports; // by slot
    bool pageSelected = false;
};

namespace {

// The verdict line under the file list: each source that has answered, in the order they are
// asked ("内置 ok 12 · site-b ok 3 · site-c timeout"), and for its tooltip one line per source
// with the address that gave the verdict and what went wrong.
std::pair<QString, QString> verdictTexts(const std::vector<std::optional<SourceReport>>& reports) {
    QStringList line, details;
    for (const std::optional<SourceReport>& r : reports) {
        if (!r) continue;
        const QString name = QString::fromStdString(r->name);
        const QString verdict = QString::fromStdString(r->verdict.text());
        line << name + QLatin1Char(' ') + verdict;
        QString detail = name + QStringLiteral(": ") + verdict;
        // A definition's fault is told once, by the detail that names its file when there is one.
        if (!r->verdict.reason.empty() && r->detail.find(r->verdict.reason) == std::string::npos)
            detail += QStringLiteral(" (") + QString::fromStdString(r->verdict.reason) + QLatin1Char(')');
        // Details that name mirrors name each address themselves, the one that answered included.
        if (!r->url.empty() && r->detail.find(r->url) == std::string::npos)
            detail += QStringLiteral(" \u2014 ") + QString::fromStdString(r->url);
        if (!r->detail.empty()) detail += QStringLiteral(" \u2014 ") + QString::fromStdString(r->detail);
        details << detail;
    }
    return {line.join(QStringLiteral(" \u00b7 ")), details.join(QLatin1Char('\n'))};
}

} // namespace

Program::Program(Environment environment)
    : environment_(std::move(environment)), store_(std::make_unique<CatalogueStore>()),
      archive_(std::make_unique<ArchiveDownload>(environment_, *store_)),
      startup_(std::make_unique<StartupJob>(environment_, *store_, *archive_)),
      search_(std::make_unique<CatalogueSearch>()), lookups_(std::make_unique<TorrentLookups>(environment_)),
      covers_(std::make_unique<CoverFetch>(environment_)),
      window_(std::make_unique<MainWindow>(environment_.chooseMenuCommand)),
      lookup_(std::make_unique<PendingLookup>()) {
    wireStartup();
    wireSearch();
    wireLookups();
    wireCovers();
    // Closed by the user or by the version gate, the window ends the program.
    QObject::connect(window_.get(), &MainWindow::closed, [] { QCoreApplication::exit(0); });
}

Program::~Program() {
    // The jobs first, the newest first: their threads are stopped and joined before anything
    // they were given goes. What they had posted for the window is dropped with them.
    covers_.reset();
    lookups_.reset();
    search_.reset();
    startup_.reset();
    archive_.reset();
    window_.reset();
}

void Program::start() {
    window_->setCategories(readCategoryList(environment_.catalogueFolder() + "/key.ini"));
    startup_->start();
    window_->setWindowHeight(520);
    window_->setWindowWidth(768);
    window_->show();
}

bool Program::busy() const {
    return startup_->running() || archive_->running() || search_->running() || lookups_->busy() ||
           covers_->busy();
}

void Program::wireStartup() {
    MainWindow* window = window_.get();
    QObject::connect(startup_.get(), &StartupJob::captionChanged, window,
                     [window](const Text& caption) { window->setCaption(caption); });
    QObject::connect(startup_.get(), &StartupJob::updateRequired, window,
                     [this, window](const UpdateNotice& notice) {
                         window->showUpdateNotice(notice.message, notice.title);
                         if (environment_.openUrl) environment_.openUrl(notice.homeUrl);
                         window->close();
                     });
    // The ticks show the percentage; whatever ends the download stops them before its caption,
    // or a tick in between would put a percentage back for good.
    QObject::connect(archive_.get(), &ArchiveDownload::ticksStarted, window,
                     [window] { window->startProgressTimer(200); });
    QObject::connect(window, &MainWindow::progressTicked, window,
                     [this, window] { window->setCaption(archive_->progressCaption()); });
    auto endTicks = [window](const Text& caption) {
        window->stopProgressTimer();
        window->setCaption(caption);
    };
    QObject::connect(archive_.get(), &ArchiveDownload::finished, window, endTicks);
    QObject::connect(archive_.get(), &ArchiveDownload::failed, window, endTicks);
}

void Program::wireSearch() {
    wireCatalogueSearch(*window_, *search_, *store_);
}

// A lookup's outcome lands on the entry it was for: a newer lookup supersedes the older one (whose
// answer never comes), the file list holds the files of the title last asked for, and the mark
// goes to the row that was looked up, if it is still listed, wherever the selection is by then.
void Program::wireLookups() {
    MainWindow* window = window_.get();
    QObject::connect(window, &MainWindow::lookupRequested, window,
                     [this, window](RowId row, const Text& code) {
                         window->clearFiles();
                         // The last lookup's verdicts go; the line keeps its place until this one's
                         // first source answers.
                         if (window->sourceVerdictsShown()) window->setSourceVerdicts({}, {}, true);
                         // One hold while a lookup is pending; a lookup superseding another keeps the same
                         // hold.
                         if (!lookups_->pending()) window->holdBusyCursor();
                         const EntryId number = lookup_->number + 1;
                         *lookup_ = PendingLookup{};
                         lookup_->number = number;
                         lookup_->row = row;
                         lookups_->start(code, lookup_->number);
                     });
    // Each source's files as it answers, in its place among the others'; the tab switches to the
    // files when the built-in site answered with a result page (an empty one too, as it always
    // has) or another source listed files.
    QObject::connect(
        lookups_.get(), &TorrentLookups::sourceReported, window,
        [this, window](EntryId number, const SourceReport& report) {
            if (number != lookup_->number) return;
            PendingLookup& pending = *lookup_;
            if (!pending.files) {
                pending.files.emplace(report.sourceCount);
                pending.reports.resize(static_cast<std::size_t>(std::max(report.sourceCount, 1)));
            }
            if (report.slot < 0 || report.slot >= static_cast<int>(pending.reports.size())) return;
            const MergedFiles::Insertion added = pending.files->add(report.slot, report.files);
            for (int row : added.removed) window->removeFile(row);
            const bool lists = report.slot == 0 ? report.resultPage : !added.files.empty();
            if (lists) {
                // The page first: the focus goes along to the list on show while it
                // is still empty, so it rests on no row, and the first key (Down,
                // Home) selects the first file as it always has.
                if (!pending.pageSelected) window->selectPage(1);
                pending.pageSelected = true;
                std::vector<FileRow> files;
                files.reserve(added.files.size());
                // Files of the built-in site name no source, as they always have.
                const Text source = report.slot == 0 ? Text() : utf16ToGbk(decodeToUtf16(report.name, kUtf8));
                for (const TorrentFile& f : added.files)
                    files.push_back({f.title, f.infoHash, source, FileIcon::Magnet});
                window->insertFiles(added.at, std::move(files));
            }
            SourceReport kept = report;
            kept.files.clear();
            pending.reports[static_cast<std::size_t>(report.slot)] = std::move(kept);
            // With the built-in site alone the window shows no line.
            if (report.sourceCount > 1) {
                const auto [line, details] = verdictTexts(pending.reports);
                window->setSourceVerdicts(line, details);
                qCDebug(lcTorrent).noquote() << "the window shows the verdicts" << line;
            } else if (window->sourceVerdictsShown()) {
                window->setSourceVerdicts({}, {});
            }
        });
    QObject::connect(lookups_.get(), &TorrentLookups::finished, window,
                     [this, window](EntryId number, const LookupResult& builtIn) {
                         if (number != lookup_->number) return;
                         window->releaseBusyCursor();
                         // The title is marked only when no source listed a file, the built-in
                         // site's result page counting as listing even when empty.
                         const PendingLookup& pending = *lookup_;
                         if (builtIn.resultPage || (pending.files && pending.files->count() > 0)) return;
                         const std::optional<int> row = window->rowOf(lookup_->row);
                         if (!row) return; // the list has moved on to another search
                         const Text name(window->results().row(*row).shownName());
                         window->setResultMark(lookup_->row, ResultIcon::RedBall, withNoResourceMark(name));
                     });
    QObject::connect(window, &MainWindow::copyRequested, window, [window](int row, const FileRow& file) {
        window->setFileTitle(row, withCopiedMark(file.title));
        window->copyToClipboard(magnetUri(file.infoHash));
    });
}

void Program::wireCovers() {
    MainWindow* window = window_.get();
    QObject::connect(window, &MainWindow::coverRequested, window,
                     [this](const Text& url) { covers_->fetch(url); });
    QObject::connect(covers_.get(), &CoverFetch::fetched, window,
                     [window](std::uint64_t, const ByteString& picture) { window->showCover(picture); });
}

int runWindowProgram(int argc, char** argv) {
    surviveFileSizeLimit();
    // How the desktop knows the window as the installed program, and so which menu entry and
    // icon are its own: on Wayland by the desktop file name (the app id); on X11 by the window
    // class, which Qt takes from the application name and the desktop entry names as its
    // StartupWMClass.
    QCoreApplication::setApplicationName(QStringLiteral("qingsuo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QINGSUO_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(QINGSUO_APP_ID));
    QApplication application(argc, argv);
    // The program ends with its main window, not with its last window: the cover window belongs
    // to the main window.
    QApplication::setQuitOnLastWindowClosed(false);
    int status = 0;
    {
        Environment environment = programEnvironment();
        environment.openUrl = [](const Text& url) { QDesktopServices::openUrl(QUrl(toQString(url))); };
        Program program(std::move(environment));
        program.start();
        status = QApplication::exec();
    }
    // The application object goes last, at the return: destroying it hands the clipboard to the
    // desktop's clipboard manager, so a magnet copied just before closing is still there to paste
    // once the program has ended.
    return status;
}

} // namespace qs

// SPDX-License-Identifier: MIT
#include "app/program.h"

#include "app/search_wiring.h"
#include "catalogue/archive_download.h"
#include "catalogue/catalogue_store.h"
#include "catalogue/loading.h"
#include "catalogue/startup_job.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"
#include "platform/codepage.h"
#include "search/catalogue_search.h"
#include "search/cover_fetch.h"
#include "torrent/marks.h"
#include "torrent/torrent_lookups.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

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

// The lookup whose outcome the window waits for: the row it was asked for, and its number.
struct Program::PendingLookup {
    EntryId number = 0;
    RowId row;
};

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
                         // One hold while a lookup is pending; a lookup superseding another keeps the same
                         // hold.
                         if (!lookups_->pending()) window->holdBusyCursor();
                         lookup_->number += 1;
                         lookup_->row = row;
                         lookups_->start(code, lookup_->number);
                     });
    QObject::connect(lookups_.get(), &TorrentLookups::finished, window,
                     [this, window](EntryId number, const LookupResult& result) {
                         if (number != lookup_->number) return;
                         window->releaseBusyCursor();
                         if (result.resultPage) {
                             // The page first: the focus goes along to the list on show while it
                             // is still empty, so it rests on no row, and the first key (Down,
                             // Home) selects the first file as it always has.
                             window->selectPage(1);
                             std::vector<FileRow> files;
                             files.reserve(result.files.size());
                             for (const TorrentFile& f : result.files)
                                 files.push_back({f.title, f.infoHash, {}, FileIcon::Magnet});
                             window->appendFiles(std::move(files));
                             return;
                         }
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
        Environment environment = environmentFromProcess();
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

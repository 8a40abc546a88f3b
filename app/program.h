// SPDX-License-Identifier: MIT
#pragma once
// The composition root of the program with its window: it owns the environment, the catalogue
// store, every background job and the main window, and wires what the window asks for to the
// jobs and what the jobs answer to the window. Nothing else in the program wires anything.

#include "platform/environment.h"

#include <memory>

namespace qs {

class ArchiveDownload;
class CatalogueSearch;
class CatalogueStore;
class CoverFetch;
class MainWindow;
class StartupJob;
class TorrentLookups;

class Program {
public:
    // Builds, in this order, the store, the jobs and the window (not shown yet), on the thread
    // that will run the window. Closing the window ends the application's event loop.
    explicit Program(Environment environment);
    // Every job is cancelled and waited for first (transfers woken and aborted, the download
    // stopped with its completion skipped), then the window goes, then the store.
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The start: the category list into the selector, the start-up job on its way, the window
    // at its size and shown.
    void start();

    const Environment& environment() const { return environment_; }
    CatalogueStore& store() { return *store_; }
    MainWindow& window() { return *window_; }
    // Whether a job's thread is still at work: what a test waits for before it looks.
    bool busy() const;

private:
    void wireSearch();
    void wireLookups();
    void wireCovers();
    void wireStartup();

    Environment environment_;
    std::unique_ptr<CatalogueStore> store_;
    std::unique_ptr<ArchiveDownload> archive_;
    std::unique_ptr<StartupJob> startup_;
    std::unique_ptr<CatalogueSearch> search_;
    std::unique_ptr<TorrentLookups> lookups_;
    std::unique_ptr<CoverFetch> covers_;
    std::unique_ptr<MainWindow> window_;

    struct PendingLookup;
    std::unique_ptr<PendingLookup> lookup_;
};

// The program with its window: the application object, the program's environment, the Program
// and its event loop. Returns the exit status once every job has stopped and the application
// object (which hands the clipboard over to the desktop's clipboard manager) is gone.
int runWindowProgram(int argc, char** argv);

} // namespace qs

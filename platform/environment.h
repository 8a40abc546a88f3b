// SPDX-License-Identifier: MIT
#pragma once
// Everything the program takes from the machine it runs on, in one value built once at the top
// (environmentFromProcess) and handed down: where the program lives, which hosts it talks to, how
// long a read may wait, the web session every transfer shares, and the two desktop services the
// window uses (opening a URL, choosing from a popup menu). Tests build one of their own instead of
// changing anything process-wide.

#include "core/text.h"

#include <QPoint>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace qs {

class WebSession;

// Each host[:port].
struct Hosts {
    std::string update;  // the update server, over HTTP: version marker, archive id, archive, covers
    std::string share;   // the file-sharing service, over HTTPS
    std::string torrent; // the torrent search site, over HTTPS
};

// The limits of every HTTP file read (version marker, archive id and page, cover), in
// milliseconds: establishing the connection, and the longest time without a single byte moving
// once connected.
struct ReadLimits {
    long connectMs = 15000;
    long stallMs = 30000;
};

struct Environment {
    // The executable's folder, without a trailing slash.
    std::string programFolder;
    // Where the catalogue lives for this program folder (platform/catalogue_folder.h).
    std::string catalogueFolder() const;
    Hosts hosts;
    ReadLimits readLimits;
    // How long a torrent lookup waits for the site.
    std::chrono::seconds lookupTimeout{60};
    // The user's configuration folder ($XDG_CONFIG_HOME), where the user's torrent source
    // definitions live (qingsuo/sources); empty: none are read.
    std::string configHome;
    // The file that remembers which torrent sources are backed off, across starts; empty: the
    // state is kept in memory only.
    std::string sourceStateFile;
    // The one cookie store and the trusted authorities; outlives every transfer that uses it.
    std::shared_ptr<WebSession> web;
    // Opens a URL with the desktop's handler. The top sets the desktop's own; empty does nothing.
    std::function<void(const Text& url)> openUrl;
    // Chooses a popup menu command: given the commands' labels and the global point, the index
    // chosen or -1. Empty: the window's real modal menu. Tests choose without a modal loop.
    std::function<int(const QStringList& labels, QPoint at)> chooseMenuCommand;
};

// The hosts from QINGSUO_UPDATE_HOST, QINGSUO_SHARE_HOST and QINGSUO_TORRENT_HOST, each falling
// back to the host built in when the program was configured.
Hosts hostsFromProcess();
// The folder of the running executable.
std::string programFolderFromProcess();
// The program's environment: the folder of its executable, the hosts above, the default limits
// and a web session trusting the system's authorities and those of QINGSUO_CA_FILE. openUrl and
// chooseMenuCommand are left for the top to set.
Environment environmentFromProcess();

} // namespace qs

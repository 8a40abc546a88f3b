// SPDX-License-Identifier: MIT
#pragma once
// The start-up worker: the version gate on the update server, and, when the first catalogue
// part is missing, the archive link through the file-sharing service and the archive download;
// then the catalogue is loaded. Runs once per program run on a thread of its own.

#include "core/text.h"

#include <functional>

namespace qs {

void startupWorker();

// The catalogue archive's download link from the sharing page of the id on /BC.txt; empty
// when the page lacks the download call.
Text resolveArchiveLink();

// Opens a URL with the desktop's handler on the window thread. Tests install a recorder; an
// empty function restores the desktop's handler.
using UrlOpener = std::function<void(const Text& url)>;
void setUrlOpener(UrlOpener opener);

} // namespace qs

// SPDX-License-Identifier: MIT
#include "app/program_environment.h"

#include "torrent/source_backoff.h"
#include "torrent/source_folders.h"

namespace qs {

// Starts from the process's environment and adds the config home and the back-off state file that
// both the window and the command line use.
Environment programEnvironment() {
    Environment environment = environmentFromProcess();
    environment.configHome = defaultConfigHome();
    environment.sourceStateFile = SourceBackoff::defaultStateFile();
    return environment;
}

} // namespace qs

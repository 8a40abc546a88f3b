// SPDX-License-Identifier: MIT
#pragma once
// The environment the program is given by the machine: the process's hosts and folders
// (environmentFromProcess), and where the user's torrent sources and their back-off live. The
// window and the command line both start from it.

#include "platform/environment.h"

namespace qs {

Environment programEnvironment();

} // namespace qs

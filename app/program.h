// SPDX-License-Identifier: MIT
#pragma once
// The whole program with every subsystem attached to the window's events and the start-up.

#include "app/startup.h"

namespace qs {

StartupHooks programStartupHooks();
WindowEvents programWindowEvents();
int runQingsuo(int argc, char** argv);

} // namespace qs

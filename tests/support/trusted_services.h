// SPDX-License-Identifier: MIT
#pragma once
// Makes this test process trust the local services' certificate authority: the authority is
// written to a file named by QINGSUO_CA_FILE before curl is first initialised, which is when
// the program reads it. Call trustLocalServices() before the first request of the process.

#include "tests/support/temp_folder.h"
#include "tools/services/local_services.h"

#include <cstdlib>
#include <fstream>

namespace qs::test {

inline void trustLocalServices() {
    static const bool done = [] {
        static TempFolder folder;
        services::LocalServices unstarted{services::ServicesOptions{}};
        std::string path = (folder.path() / "local-ca.pem").string();
        std::ofstream(path) << unstarted.caPem();
        setenv("QINGSUO_CA_FILE", path.c_str(), 1);
        return true;
    }();
    (void)done;
}

} // namespace qs::test

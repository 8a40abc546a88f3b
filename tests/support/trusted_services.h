// SPDX-License-Identifier: MIT
#pragma once
// An environment of a test's own pointed at the local services: their hosts, a web session that
// trusts their certificate authority (and has a cookie store of its own) and a program folder the
// test chooses. Nothing process-wide changes.

#include "platform/curl_session.h"
#include "platform/environment.h"
#include "tests/support/temp_folder.h"
#include "tools/services/local_services.h"

#include <fstream>
#include <memory>
#include <string>

namespace qs::test {

// A web session trusting the local services' authority, which every LocalServices of the process
// shares.
inline std::shared_ptr<WebSession> localServicesWebSession() {
    static const std::string path = [] {
        static TempFolder folder;
        services::LocalServices unstarted{services::ServicesOptions{}};
        std::string file = (folder.path() / "local-ca.pem").string();
        std::ofstream(file) << unstarted.caPem();
        return file;
    }();
    return std::make_shared<WebSession>(path);
}

inline Environment servicesEnvironment(const services::LocalServices& services,
                                       const std::string& programFolder = {}) {
    Environment environment;
    environment.programFolder = programFolder;
    environment.hosts = {services.updateHost(), services.shareHost(), services.torrentHost()};
    environment.web = localServicesWebSession();
    return environment;
}

} // namespace qs::test

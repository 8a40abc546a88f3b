// SPDX-License-Identifier: MIT
// Set-up shared by the web client's request tests: the run's test authority is trusted before
// curl is first used, proxies in the environment lead nowhere, and the process has an application
// object so calls wait in an event loop.

#include "tests/support/test_certificates.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class WebTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        qs::test::trustTestCertificates();
        // A proxy from the environment would swallow every request: the client must ignore it.
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            setenv(name, "http://127.0.0.1:9", 1);
        static int argc = 1;
        static char name[] = "web_request_test";
        static char* argv[] = {name, nullptr};
        app_ = new QCoreApplication(argc, argv);
    }
    void TearDown() override { delete app_; }

private:
    QCoreApplication* app_ = nullptr;
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new WebTestEnvironment);

} // namespace

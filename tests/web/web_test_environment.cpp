// SPDX-License-Identifier: MIT
// Set-up shared by the web client's request tests: proxies in the environment lead nowhere, so a
// client that honoured them would fail every request.

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class WebTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            setenv(name, "http://127.0.0.1:9", 1);
    }
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new WebTestEnvironment);

} // namespace

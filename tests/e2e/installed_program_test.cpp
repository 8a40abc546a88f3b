// SPDX-License-Identifier: MIT
// The program as `cmake --install` lays it out, started from the prefix the way a user starts an
// installed program, on a virtual display against build/qingsuo-services: with the prefix
// read-only, the first start lands in the user's data folder and leaves the prefix as it was;
// a writable res/ beside the installed program still wins.

#include "tests/support/catalogue_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/desktop_session.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <tuple>

namespace qs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kBuild = QINGSUO_BUILD_DIR;
const char* const kAppId = "org.qingsuo.Qingsuo";

// What is there under a folder: for each path its kind, size, permissions, modification time
// and a hash of its bytes.
using Tree = std::map<std::string, std::tuple<int, std::uintmax_t, int, long long, std::size_t>>;
Tree snapshot(const fs::path& root) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const bool file = entry.is_regular_file();
        tree[fs::relative(entry.path(), root).string()] = {
            static_cast<int>(entry.symlink_status().type()), file ? entry.file_size() : 0,
            static_cast<int>(entry.symlink_status().permissions()),
            static_cast<long long>(entry.last_write_time().time_since_epoch().count()),
            file ? std::hash<std::string>{}(test::readWholeFile(entry.path())) : 0};
    }
    return tree;
}

void setWritable(const fs::path& root, bool writable) {
    const auto options = writable ? fs::perm_options::add : fs::perm_options::remove;
    const auto write = writable ? fs::perms::owner_write
                                : fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_symlink()) fs::permissions(entry.path(), write, options);
    fs::permissions(root, write, options);
}

// The value of `key` in the desktop entry's main group.
std::string desktopEntryValue(const fs::path& entry, const std::string& key) {
    std::istringstream lines(test::readWholeFile(entry));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return {};
}

class InstalledProgramTest : public test::DesktopTest {
protected:
    void SetUp() override {
        test::DesktopTest::SetUp();
        if (IsSkipped()) return;
        const std::string install = test::shellQuoted(QINGSUO_CMAKE_COMMAND) + " --install " +
                                    test::shellQuoted(kBuild.string()) + " --prefix " +
                                    test::shellQuoted(prefix().string()) + " --component program >" +
                                    test::shellQuoted((folder_.path() / "install.log").string()) + " 2>&1";
        ASSERT_EQ(std::system(install.c_str()), 0) << test::readWholeFile(folder_.path() / "install.log");
        catalogue_ = test::writeCatalogue(folder_.path() / "catalogue", 3000);
        services_ =
            std::make_unique<test::ServicesProcess>(kBuild, folder_.path(), folder_.path() / "catalogue");
        ASSERT_TRUE(services_->ready()) << test::readWholeFile(services_->log());
    }
    void TearDown() override {
        program_.reset();
        if (fs::exists(prefix())) setWritable(prefix(), true); // so the folder can be removed
    }

    fs::path prefix() const { return folder_.path() / "prefix"; }
    fs::path home() const { return folder_.path() / "home"; }
    fs::path dataHome() const { return folder_.path() / "data"; }
    fs::path userFolder() const { return dataHome() / "qingsuo" / "res"; }
    fs::path installedList() const { return prefix() / "share" / "qingsuo" / "res" / "key.ini"; }

    // P/bin/qingsuo with a home and XDG folders of its own, as a user's shell starts it.
    std::string startInstalledProgram() {
        program_ =
            test::startProgramOnDisplay(prefix() / "bin" / "qingsuo", *display_, *services_, folder_.path(),
                                        {{"HOME", home().string()},
                                         {"XDG_DATA_HOME", dataHome().string()},
                                         {"XDG_CONFIG_HOME", (folder_.path() / "config").string()},
                                         {"XDG_CACHE_HOME", (folder_.path() / "cache").string()}});
        return display_->findWindow("^青梭", *program_);
    }

    // Waits until the caption is the name alone and the catalogue is unpacked in `res`; the
    // last caption seen.
    std::string waitForFirstStart(const std::string& window, const fs::path& res) {
        return display_->waitForCaption(
            window,
            [&](const std::string& c) {
                return c == "青梭" && fs::exists(res / "3.ini") && !fs::exists(res / "Y1.zip");
            },
            60s);
    }

    void expectCatalogueIn(const fs::path& res) {
        EXPECT_EQ(test::readWholeFile(res / "key.ini"), test::readWholeFile(installedList()));
        for (const char* part : {"1.ini", "2.ini", "3.ini"})
            EXPECT_TRUE(test::readWholeFile(res / part) ==
                        test::readWholeFile(folder_.path() / "catalogue" / part))
                << part;
    }

    std::string programLog() const { return test::readWholeFile(folder_.path() / "program.log"); }
    bool catalogueLoaded() const {
        return test::catalogueLoaded(*program_, folder_.path() / "program.log", 3000);
    }

    test::TempFolder folder_;
    test::CatalogueFixture catalogue_;
    std::unique_ptr<test::ServicesProcess> services_;
    std::unique_ptr<test::ChildProcess> program_;
};

TEST_F(InstalledProgramTest, AReadOnlyInstallationStartsFirstIntoTheUsersDataFolderAndStaysUntouched) {
    setWritable(prefix(), false);
    const Tree before = snapshot(prefix());

    const std::string window = startInstalledProgram();
    ASSERT_FALSE(window.empty()) << programLog();
    ASSERT_EQ(waitForFirstStart(window, userFolder()), "青梭") << programLog();
    expectCatalogueIn(userFolder());
    // The category list copied from the installation puts the keyword mode first.
    ASSERT_TRUE(catalogueLoaded()) << programLog();
    EXPECT_EQ(display_->search(window, "1042"), test::searchDoneCaption(1));

    // The window system knows the window by the class the desktop entry names, so the desktop
    // gives it the entry's icon.
    const std::string wmClass = display_->run("xprop -id " + window + " WM_CLASS");
    const std::string startupClass = desktopEntryValue(
        prefix() / "share" / "applications" / (std::string(kAppId) + ".desktop"), "StartupWMClass");
    ASSERT_FALSE(startupClass.empty());
    EXPECT_NE(wmClass.find(", \"" + startupClass + "\""), std::string::npos) << wmClass;

    program_.reset();
    EXPECT_EQ(snapshot(prefix()), before);
    EXPECT_FALSE(fs::exists(prefix() / "bin" / "res"));
    // Nothing lands in the home itself: only in the XDG folders it was given.
    EXPECT_FALSE(fs::exists(home()) && !fs::is_empty(home()));
}

TEST_F(InstalledProgramTest, AWritableResBesideTheInstalledProgramStillWins) {
    fs::create_directory(prefix() / "bin" / "res");
    fs::copy_file(installedList(), prefix() / "bin" / "res" / "key.ini");
    setWritable(prefix(), false);
    setWritable(prefix() / "bin" / "res", true);

    const std::string window = startInstalledProgram();
    ASSERT_FALSE(window.empty()) << programLog();
    ASSERT_EQ(waitForFirstStart(window, prefix() / "bin" / "res"), "青梭") << programLog();
    expectCatalogueIn(prefix() / "bin" / "res");
    ASSERT_TRUE(catalogueLoaded()) << programLog();
    EXPECT_EQ(display_->search(window, "3999"), test::searchDoneCaption(1));
    EXPECT_FALSE(fs::exists(dataHome() / "qingsuo"));
}

} // namespace
} // namespace qs

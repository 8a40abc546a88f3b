// SPDX-License-Identifier: MIT
#include "platform/catalogue_folder.h"
#include "platform/environment.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace qs {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

// Sets an environment variable for the life of the object; nullopt unsets it.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Whether `check` holds for a user who may not write where the folders' permissions forbid it.
// Root may write any folder, so a test run as root (as CI runs) checks in a child that owns `tree`
// and has given up root for the user nobody.
bool holdsForAnUnprivilegedUser(const fs::path& tree, const std::function<bool()>& check) {
    if (geteuid() != 0) return check();
    const pid_t child = fork();
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (lchown(tree.c_str(), kNobody, kNobody) != 0) _exit(2);
        for (const auto& entry : fs::recursive_directory_iterator(tree))
            if (lchown(entry.path().c_str(), kNobody, kNobody) != 0) _exit(2);
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A program in T/bin, the user's home in T/home and data folder in T/data; what an
// installation puts under the prefix goes where it would go from T/bin (T/share/qingsuo).
class CatalogueFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(bin());
        environment_.programFolder = bin().string();
    }
    void TearDown() override { fs::permissions(bin(), fs::perms::owner_all, fs::perm_options::add); }

    // Asked as the program asks, through its environment.
    std::string catalogueFolder() const { return environment_.catalogueFolder(); }

    fs::path bin() const { return folder_.path() / "bin"; }
    fs::path beside() const { return bin() / "res"; }
    fs::path data() const { return folder_.path() / "data"; }
    fs::path user() const { return data() / "qingsuo" / "res"; }
    fs::path installedList() const { return bin() / QINGSUO_INSTALLED_RES_FROM_PROGRAM / "key.ini"; }
    void install() { writeFile(installedList(), "installed list"); }

    test::TempFolder folder_;
    Environment environment_;
    ScopedVariable home_{"HOME", (folder_.path() / "home").string()};
    ScopedVariable dataHome_{"XDG_DATA_HOME", data().string()};
};

TEST_F(CatalogueFolderTest, ThePortableLayoutWinsWheneverItCanBeWritten) {
    struct Case {
        const char* layout;
        bool resBeside;
        bool installed;
    };
    const Case cases[] = {
        {"a program folder with res/", true, false},
        {"a program folder without res/ yet", false, false},
        {"an installation whose user made res/ beside the program", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        fs::remove_all(beside());
        fs::remove(installedList());
        if (c.resBeside) fs::create_directories(beside());
        if (c.installed) install();
        EXPECT_EQ(catalogueFolder(), beside().string());
        EXPECT_EQ(fs::exists(beside()), c.resBeside) << "made only by the first download";
        EXPECT_FALSE(fs::exists(data()));
    }
}

TEST_F(CatalogueFolderTest, AnInstalledProgramUsesTheUsersDataFolderWithTheInstalledCategoryList) {
    install();
    EXPECT_EQ(catalogueFolder(), user().string());
    EXPECT_TRUE(fs::is_directory(user()));
    EXPECT_EQ(test::readWholeFile(user() / "key.ini"), "installed list");
    EXPECT_FALSE(fs::exists(beside()));
    // Nothing but the list itself is left behind by the copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(user()), fs::directory_iterator()), 1);

    // A list of the user's own is kept, even when it was emptied.
    for (const char* own : {"the user's list", ""}) {
        writeFile(user() / "key.ini", own);
        EXPECT_EQ(catalogueFolder(), user().string());
        EXPECT_EQ(test::readWholeFile(user() / "key.ini"), own);
    }
}

TEST_F(CatalogueFolderTest, WithoutXdgDataHomeTheUsersFolderIsUnderTheHome) {
    install();
    ScopedVariable unset("XDG_DATA_HOME", std::nullopt);
    const fs::path expected = folder_.path() / "home" / ".local" / "share" / "qingsuo" / "res";
    EXPECT_EQ(catalogueFolder(), expected.string());
    EXPECT_EQ(test::readWholeFile(expected / "key.ini"), "installed list");
}

TEST_F(CatalogueFolderTest, AProgramInAFolderTheUserMayNotWriteUsesTheUsersDataFolder) {
    fs::permissions(bin(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(holdsForAnUnprivilegedUser(folder_.path(), [&] {
        const std::string folder = catalogueFolder();
        std::cerr << "catalogue folder: " << folder << "\n";
        return folder == user().string() && fs::is_directory(user()) &&
               !fs::exists(user() / "key.ini"); // nothing installed to copy
    }));
}

// The environment the program builds for itself: its own folder, the hosts of the variables or the
// built-in ones, and a web session.
TEST(EnvironmentFromProcess, TakesTheHostsFromTheVariablesOrTheBuiltInOnes) {
    {
        ScopedVariable update("QINGSUO_UPDATE_HOST", "updates.example.net:81");
        ScopedVariable share("QINGSUO_SHARE_HOST", "");
        ScopedVariable torrent("QINGSUO_TORRENT_HOST", std::nullopt);
        const Environment environment = environmentFromProcess();
        EXPECT_EQ(environment.hosts.update, "updates.example.net:81");
        EXPECT_EQ(environment.hosts.share, QINGSUO_DEFAULT_SHARE_HOST); // empty counts as unset
        EXPECT_EQ(environment.hosts.torrent, QINGSUO_DEFAULT_TORRENT_HOST);
        EXPECT_NE(environment.web, nullptr);
        EXPECT_FALSE(environment.openUrl);
    }
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    const fs::path executable(std::string(self, static_cast<std::size_t>(n)));
    EXPECT_EQ(programFolderFromProcess(), executable.parent_path().string());
}

} // namespace
} // namespace qs

// SPDX-License-Identifier: MIT
#include "platform/catalogue_folder.h"

#include <QFile>
#include <QStandardPaths>

#include <filesystem>
#include <unistd.h>

namespace qs {
namespace {

namespace fs = std::filesystem;

// The data installed with the program (share/qingsuo/res under the install prefix), found
// relative to the program's folder so the prefix can move; it may not exist.
std::string installedCatalogueFolder(const std::string& program) {
    return program + "/" QINGSUO_INSTALLED_RES_FROM_PROGRAM;
}

bool writableFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec) && access(path.c_str(), W_OK | X_OK) == 0;
}

// An installed program (its data under the prefix beside it) never writes into its own folder,
// even for a user who may: that folder belongs to the package manager.
bool installed(const std::string& program) {
    std::error_code ec;
    return fs::is_regular_file(installedCatalogueFolder(program) + "/key.ini", ec);
}

// The user's folder, made ready for use: created, and given the installed category list when it
// has none. The copy goes in under a temporary name, so a program starting at the same moment
// reads either no list or the whole one.
std::string userCatalogueFolder(const std::string& program, const std::string& dataHome) {
    const fs::path folder = fs::path(dataHome) / "qingsuo" / "res";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path list = folder / "key.ini";
    const fs::path installed = fs::path(installedCatalogueFolder(program)) / "key.ini";
    if (!fs::exists(list, ec) && fs::is_regular_file(installed, ec)) {
        const fs::path part = folder / ("key.ini." + std::to_string(getpid()) + ".part");
        if (fs::copy_file(installed, part, fs::copy_options::overwrite_existing, ec))
            fs::rename(part, list, ec);
        if (ec) fs::remove(part, ec);
    }
    return folder.string();
}

} // namespace

std::string catalogueFolderFor(const std::string& program) {
    const std::string beside = program + "/res";
    if (writableFolder(beside) || (writableFolder(program) && !installed(program))) return beside;
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without a home there is nowhere of the user's own: what lies beside the program can still
    // be read.
    if (dataHome.isEmpty()) return beside;
    return userCatalogueFolder(program, QFile::encodeName(dataHome).toStdString());
}

} // namespace qs

// SPDX-License-Identifier: MIT
#include "catalogue/data_file.h"
#include "tests/support/temp_folder.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qs {
namespace {

namespace fs = std::filesystem;

// Exit code and standard error text of one run of the data-file tool; standard output is not kept.
struct ToolRun {
    int status;
    std::string err;
};

// Starts the tool at the path the build gives as QINGSUO_DATAFILE_TOOL and waits up to 60 seconds
// for it to finish. A run that times out fails the expectation but still returns the process's
// exit code and error text at that moment.
ToolRun runTool(const QStringList& args) {
    QProcess tool;
    tool.start(QStringLiteral(QINGSUO_DATAFILE_TOOL), args);
    EXPECT_TRUE(tool.waitForFinished(60000));
    return {tool.exitCode(), tool.readAllStandardError().toStdString()};
}

class ToolFolder : public ::testing::Test {
protected:
    // Writes the bytes unchanged in binary mode, so a case can give the tool exact contents such
    // as zero bytes or CR LF pairs. Returns the file's full path for the tool's argument list.
    QString file(const char* name, const std::string& bytes) const {
        std::ofstream(root_ / name, std::ios::binary) << bytes;
        return path(name);
    }
    QString path(const char* name) const { return QString::fromStdString((root_ / name).string()); }
    test::TempFolder folder_;
    // Initialised from folder_, so it relies on folder_ being declared, and therefore constructed,
    // before it.
    const fs::path& root_ = folder_.path();
};

TEST_F(ToolFolder, EncryptThenDecryptGivesThePayloadBack) {
    // The length of 30 is passed explicitly so the embedded zero byte and the text after it stay
    // in the payload. Built from the literal alone, the string would stop at the zero.
    const std::string payload("line one\r\nline two\0with a zero", 30);
    ASSERT_EQ(runTool({"encrypt", file("plain", payload), path("sealed")}).status, 0);
    // The tool's output must equal encryptDataFile with the same password byte for byte, so the
    // sealed file holds nothing beyond what the library itself produces.
    EXPECT_EQ(readWholeFile(path("sealed").toStdString()),
              encryptDataFile(ByteString(payload), dataFilePassword()));
    ASSERT_EQ(runTool({"decrypt", path("sealed"), path("opened")}).status, 0);
    EXPECT_EQ(readWholeFile(path("opened").toStdString()).str(), payload);
}

TEST_F(ToolFolder, RefusedFilesExitWithOneLineSayingWhy) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    };
    // Each case gives the file's bytes and a word that the one error line must contain. The three
    // cases are zero bytes, 15 bytes (not a multiple of 8), and 16 bytes that pass both size
    // checks and are then refused at the length header.
    const Case cases[] = {
        {"empty", "", "empty"},
        {"odd", std::string(15, 'x'), "multiple of 8"},
        {"header", std::string(16, 'x'), "length header"},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool({"decrypt", file(c.name, c.bytes), path("out")});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
        // Exactly one newline in the error output means the reason is reported as a single line.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST_F(ToolFolder, SampleWritesTheFourFiles) {
    ASSERT_EQ(runTool({"sample", "--records", "50", "--seed", "9", path("cat")}).status, 0);
    for (const char* name : {"key.ini", "1.ini", "2.ini", "3.ini"})
        EXPECT_FALSE(readWholeFile((root_ / "cat" / name).string()).empty()) << name;
    // Status 2 marks a usage error, such as a missing required option or an unknown command. It is
    // kept apart from status 1, which is for an input the tool refuses.
    EXPECT_EQ(runTool({"sample", path("cat")}).status, 2);               // --records is required
    EXPECT_EQ(runTool({"decrypt", path("cat"), path("out")}).status, 1); // a folder, not a file
    EXPECT_EQ(runTool({"frobnicate"}).status, 2);
}

} // namespace
} // namespace qs

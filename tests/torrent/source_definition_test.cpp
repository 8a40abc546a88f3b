// SPDX-License-Identifier: MIT
// Source definitions: what a file must hold, what each fault of it says, and which files of the
// user's and the installation's folders are asked, in which order.

#include "tests/support/temp_folder.h"
#include "torrent/source_definition.h"
#include "torrent/source_folders.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qs;

namespace {

namespace fs = std::filesystem;

// The smallest definition that parses: a name, one search URL holding {code}, and a row expression
// with the named groups hash and title.
QJsonObject validObject() {
    return QJsonObject{{"name", "Example"},
                       {"search", QJsonArray{"https://example.org/s?q={code}"}},
                       {"row", "<a href=\"/t/(?<hash>[0-9a-f]{40})\">(?<title>[^<]*)</a>"}};
}

// The object as indented JSON text, as a definition file would hold it.
std::string json(const QJsonObject& o) {
    return QJsonDocument(o).toJson().toStdString();
}

// The valid object with one field set, or taken away (an undefined value).
std::string withField(const char* key, const QJsonValue& value) {
    // Starts from validObject each time, so the result differs in exactly one field from a
    // definition that parses.
    QJsonObject o = validObject();
    if (value.isUndefined())
        o.remove(QString::fromUtf8(key));
    else
        o.insert(QString::fromUtf8(key), value);
    return json(o);
}

// An undefined value tells withField to remove the key rather than set it.
const QJsonValue kRemoved(QJsonValue::Undefined);

TEST(SourceDefinition, EachFaultNamesItsField) {
    struct Case {
        const char* key;
        QJsonValue value;
        const char* field;
        const char* reason; // a part of it
    };
    // Each case breaks one field of an otherwise valid definition. It gives the path the error
    // must name, with the index or header name for nested values, and a part of the reason text.
    const Case cases[] = {
        {"name", kRemoved, "name", "is missing"},
        {"name", 5, "name", "must be a string"},
        {"name", " ", "name", "must not be empty"},
        {"name", "two\tparts", "name", "control characters"},
        {"enabled", "yes", "enabled", "true or false"},
        {"order", 1.5, "order", "whole number"},
        {"order", "1", "order", "whole number"},
        {"order", 1e12, "order", "whole number"},
        {"search", kRemoved, "search", "is missing"},
        {"search", "https://example.org/s?q={code}", "search", "array"},
        {"search", QJsonArray{}, "search", "at least one"},
        {"search", QJsonArray{5}, "search[0]", "must be a string"},
        {"search", QJsonArray{"ftp://example.org/{code}"}, "search[0]", "http:// or https://"},
        {"search", QJsonArray{"https://example.org/{code}", "https://mirror.example.org/s"}, "search[1]",
         "{code}"},
        {"search", QJsonArray{"https://example.org/s q={code}"}, "search[0]", "spaces"},
        {"search", QJsonArray{"https://example.org/\n{code}"}, "search[0]", "control characters"},
        {"search", QJsonArray{"https:///{code}"}, "search[0]", "usable URL"},
        {"code_charset", "big5", "code_charset", "\"utf-8\" or \"gbk\""},
        {"code_charset", "auto", "code_charset", "\"utf-8\" or \"gbk\""},
        {"headers", QJsonArray{"Referer: x"}, "headers", "object of strings"},
        {"headers", QJsonObject{{"Bad Name", "x"}}, "headers.Bad Name", "not a header name"},
        {"headers", QJsonObject{{"X-Count", 1}}, "headers.X-Count", "must be a string"},
        {"headers", QJsonObject{{"X-Extra", "a\r\nHost: elsewhere"}}, "headers.X-Extra", "line break"},
        {"timeout", 0, "timeout", "above 0"},
        {"timeout", -3, "timeout", "above 0"},
        {"timeout", "15", "timeout", "number of seconds"},
        {"timeout", 4000, "timeout", "at most 3600"},
        {"charset", "latin1", "charset", "\"auto\", \"utf-8\" or \"gbk\""},
        {"row", kRemoved, "row", "is missing"},
        {"row", QJsonArray{"(?<title>.)"}, "row", "must be a string"},
        {"row", "(?<title>[^<]*)</a>", "row", "\"hash\""},
        {"row", "(?<hash>[0-9a-f]{40})", "row", "\"title\""},
        {"row", "(?<Title>.)(?<hash>.)", "row", "\"title\""},
        {"title_decode", "html", "title_decode", "array"},
        {"title_decode", QJsonArray{"html", "base64"}, "title_decode[1]", "\"percent\" or \"html\""},
        {"no_results", "nothing found", "no_results", "array of strings"},
        {"no_results", QJsonArray{"nothing found", ""}, "no_results[1]", "must not be empty"},
        {"blocked", QJsonArray{1}, "blocked[0]", "must be a string"},
    };
    // Besides naming the field, every error text must begin with "field: ", so the field a user
    // has to change comes before the reason.
    for (const Case& c : cases) {
        const ParsedDefinition parsed = parseSourceDefinition(withField(c.key, c.value));
        ASSERT_FALSE(parsed.ok()) << c.key << " " << c.field;
        EXPECT_EQ(parsed.error.field, c.field) << parsed.error.text();
        EXPECT_NE(parsed.error.reason.find(c.reason), std::string::npos) << parsed.error.text();
        EXPECT_EQ(parsed.error.text().rfind(std::string(c.field) + ": ", 0), 0u) << parsed.error.text();
    }
}

TEST(SourceDefinition, ARowExpressionThatDoesNotCompileGivesItsTextAndOffset) {
    // The title group is never closed. The error keeps the pattern text, the offset and the
    // expression engine's reason, and text() joins them into one sentence.
    const ParsedDefinition parsed =
        parseSourceDefinition(withField("row", "<a>(?<title>[^<]*</a>(?<hash>x)"));
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error.field, "row");
    EXPECT_EQ(parsed.error.pattern, "<a>(?<title>[^<]*</a>(?<hash>x)");
    EXPECT_EQ(parsed.error.offset, 31); // the end, where the closing parenthesis was still owed
    EXPECT_EQ(parsed.error.reason, "missing closing parenthesis");
    EXPECT_EQ(parsed.error.text(), "row: the regular expression \"<a>(?<title>[^<]*</a>(?<hash>x)\" does not "
                                   "compile at offset 31: missing closing parenthesis");
    // "(?<title>a)(?<hash>" covers offsets 0 to 18, so "[z-a]" spans 19 to 23. Offset 22 is its
    // upper bound 'a', which shows the offset comes from the engine rather than the pattern's end.
    const ParsedDefinition early = parseSourceDefinition(withField("row", "(?<title>a)(?<hash>[z-a])"));
    ASSERT_FALSE(early.ok());
    EXPECT_EQ(early.error.offset, 22); // at the range out of order
}

TEST(SourceDefinition, AFileThatIsNoObjectIsRefusedAsAWhole) {
    // These faults come before any field is read: empty text, a trailing comma, bad bytes in a
    // string, an array and a bare string. Each one is reported with an empty field name.
    const std::pair<std::string, const char*> cases[] = {
        {"", "is not JSON"},
        {"{\"name\": \"x\",}", "is not JSON"},
        {"{\"name\": \"\xC3\x28\"}", "is not JSON"},
        {"[{\"name\": \"x\"}]", "one JSON object"},
        {"\"name\"", "is not JSON"},
    };
    for (const auto& [text, reason] : cases) {
        const ParsedDefinition parsed = parseSourceDefinition(text);
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_EQ(parsed.error.field, "") << text;
        EXPECT_NE(parsed.error.text().find(reason), std::string::npos) << parsed.error.text();
    }
    // The JSON parser's own message and offset reach the error text unchanged.
    EXPECT_NE(parseSourceDefinition("{\"name\": \"x\",}")
                  .error.text()
                  .find("object is missing after a comma at offset 14"),
              std::string::npos);
}

TEST(SourceDefinition, DefaultsAndEveryFieldRead) {
    // Only the three required fields are set, so every other field must take its default value.
    const ParsedDefinition minimal = parseSourceDefinition(json(validObject()));
    ASSERT_TRUE(minimal.ok()) << minimal.error.text();
    const SourceDefinition& d = *minimal.definition;
    EXPECT_EQ(d.name, "Example");
    EXPECT_TRUE(d.enabled);
    EXPECT_EQ(d.order, 100);
    EXPECT_EQ(d.search, std::vector<std::string>{"https://example.org/s?q={code}"});
    EXPECT_EQ(d.codeCharset, CodeCharset::Utf8);
    EXPECT_TRUE(d.headers.empty());
    EXPECT_EQ(d.timeout, std::chrono::seconds(15));
    EXPECT_EQ(d.charset, PageCharset::Auto);
    EXPECT_EQ(d.titleDecode, std::vector<TitleDecoder>{TitleDecoder::Html});
    EXPECT_TRUE(d.noResults.empty());
    EXPECT_TRUE(d.blocked.empty());

    // A byte-order mark in front, fields this version does not know, and every known one set.
    const std::string full = "\xEF\xBB\xBF"
                             R"js({
        "name": "种子站", "enabled": false, "order": -5, "comment": "a field of a later version",
        "search": ["HTTPS://a.example/{code}/{code}", "http://b.example/s?q={code}"],
        "code_charset": "GBK", "headers": {"Referer": "https://a.example/", "X-Requested-With": "x"},
        "timeout": 2.5, "charset": "UTF8", "row": "(?<title>t)(?<magnet>m)",
        "title_decode": ["percent", "html", "percent"], "no_results": ["没有"], "blocked": ["验证码", "captcha"],
        "future": {"nested": [1, 2]}
    })js";
    // This shows that charset names, the URL scheme and the charset of the codes are accepted in
    // upper case, as "GBK", "UTF8" and "HTTPS". A negative order is allowed, and a fractional
    // timeout is kept to the millisecond (2.5 gives 2500 ms). A row naming a magnet group instead
    // of hash is accepted. Repeated decoders stay in the order given.
    const ParsedDefinition parsed = parseSourceDefinition(full);
    ASSERT_TRUE(parsed.ok()) << parsed.error.text();
    const SourceDefinition& f = *parsed.definition;
    EXPECT_EQ(f.name, "种子站");
    EXPECT_FALSE(f.enabled);
    EXPECT_EQ(f.order, -5);
    EXPECT_EQ(f.search.size(), 2u);
    EXPECT_EQ(f.codeCharset, CodeCharset::Gbk);
    ASSERT_EQ(f.headers.size(), 2u);
    // Headers keep the order of the file, so Referer comes first.
    EXPECT_EQ(f.headers[0], (std::pair<std::string, std::string>{"Referer", "https://a.example/"}));
    EXPECT_EQ(f.timeout, std::chrono::milliseconds(2500));
    EXPECT_EQ(f.charset, PageCharset::Utf8);
    EXPECT_EQ(f.titleDecode,
              (std::vector<TitleDecoder>{TitleDecoder::Percent, TitleDecoder::Html, TitleDecoder::Percent}));
    EXPECT_EQ(f.noResults, std::vector<QString>{QStringLiteral("没有")});
    EXPECT_EQ(f.blocked.size(), 2u);
    EXPECT_TRUE(f.row.isValid());

    // An empty list of decoders leaves titles as the page has them.
    const ParsedDefinition none = parseSourceDefinition(withField("title_decode", QJsonArray{}));
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.definition->titleDecode.empty());
}

// The installation's folder beside a program in <root>/bin, and a user's configuration folder.
class SourceFolders : public ::testing::Test {
protected:
    // Only the program folder is created. The configuration folder stays absent until put writes
    // into it, so loading must cope with a missing folder.
    void SetUp() override {
        program_ = (folder_.path() / "prefix" / "bin").string();
        config_ = (folder_.path() / "config").string();
        fs::create_directories(program_);
    }

    // Creates the folder on demand and writes the content unchanged in binary mode.
    void put(const std::string& folder, const std::string& name, const std::string& content) {
        fs::create_directories(folder);
        std::ofstream(fs::path(folder) / name, std::ios::binary) << content;
    }
    // A valid definition with its own name and order, used for the ordering checks.
    static std::string definition(const char* name, int order) {
        QJsonObject o = validObject();
        o.insert("name", name);
        o.insert("order", order);
        return json(o);
    }

    test::TempFolder folder_;
    std::string program_, config_;
};

TEST_F(SourceFolders, AUserFileReplacesTheInstallationsOfTheSameNameAndTheOrderIsOrderThenName) {
    // The installed folder is share/qingsuo/sources beside the program's bin folder, and the user
    // folder is qingsuo/sources under the configuration folder.
    const std::string installed = installedSourcesFolder(program_);
    const std::string user = userSourcesFolder(config_);
    EXPECT_EQ(fs::weakly_canonical(installed),
              fs::weakly_canonical(folder_.path() / "prefix/share/qingsuo/sources"));
    EXPECT_EQ(user, config_ + "/qingsuo/sources");

    put(installed, "shared.json", definition("Installed", 10));
    put(installed, "alpha.json", definition("Alpha", 50));
    put(installed, "broken.json", "{\"name\": ");
    put(installed, ".hidden.json", definition("Hidden", 1));
    put(installed, "notes.txt", definition("Not a definition", 1));
    fs::create_directories(fs::path(installed) / "folder.json");
    put(user, "shared.json", definition("User's own", 60));
    put(user, "zulu.json", definition("alpha two", 50)); // the same order: by name, case ignored
    put(user, "early.json", definition("Zeta", -1));
    put(user, "bad.json", withField("row", "(?<title>"));
    // One byte over 1 MiB, so the file is refused for its size, as the check on files[6] shows.
    put(user, "huge.json", std::string(1024 * 1024 + 1, ' '));

    const std::vector<SourceFile> files = loadSourceFiles(program_, config_);
    std::vector<std::string> names;
    for (const SourceFile& f : files) names.push_back(f.fileName);
    // Parsed definitions come first, sorted by order and then by name ignoring case, so "Alpha"
    // precedes "alpha two" at 50. Files with errors follow, sorted by file name across both
    // folders. The hidden file, notes.txt and the folder named folder.json are not listed. The
    // user's shared.json replaces the installed one, so its order 60 applies and not 10.
    EXPECT_EQ(names, (std::vector<std::string>{"early.json", "alpha.json", "zulu.json", "shared.json",
                                               "bad.json", "broken.json", "huge.json"}));
    ASSERT_EQ(files.size(), 7u);
    EXPECT_EQ(files[3].parsed.definition->name, "User's own");
    EXPECT_FALSE(files[3].installed);
    EXPECT_EQ(files[3].path, user + "/shared.json");
    EXPECT_TRUE(files[1].installed);
    EXPECT_EQ(files[4].parsed.error.field, "row");
    EXPECT_TRUE(files[5].installed);
    EXPECT_EQ(files[6].parsed.error.reason, "is larger than 1 MiB");
}

// With neither folder present nothing loads. An empty configuration path skips the user folder, so
// only the one installed file is returned.
TEST_F(SourceFolders, MissingFoldersHoldNothingAndAnEmptyConfigurationFolderIsNotLookedIn) {
    EXPECT_TRUE(loadSourceFiles(program_, config_).empty());
    put(installedSourcesFolder(program_), "one.json", definition("One", 1));
    const std::vector<SourceFile> files = loadSourceFiles(program_, "");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].parsed.ok());
}

} // namespace

// SPDX-License-Identifier: MIT
#pragma once
// A small catalogue with known entries, written as the program's data files: key.ini and the
// three encrypted parts, each part boundary inside a record.

#include "catalogue/data_file.h"
#include "platform/codepage.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace qs::test {

struct CatalogueFixture {
    Text text; // the whole catalogue, as the program holds it once loaded
    Text parts[3];
};

// One record of the catalogue's format, its fields in GBK.
inline Text catalogueRecord(const std::string& name, const std::string& code, const std::string& cover) {
    return gbk("/名字" + name + "名字//番号" + code + "番号//图片" + cover + "图片/\r\n");
}

// `records` records; record k has the name "测试标题k 青梭样本", the code "QS-k" (k from 1000
// on) and a cover URL on coverBase. `extra` records follow them.
inline CatalogueFixture makeCatalogue(int records, const std::string& coverBase, const Text& extra = {}) {
    CatalogueFixture c;
    for (int k = 1000; k < 1000 + records; ++k) {
        std::string n = std::to_string(k);
        c.text += catalogueRecord("测试标题" + n + " 青梭样本", "QS-" + n, coverBase + "QS-" + n + ".jpg");
    }
    c.text += extra;
    std::size_t third = c.text.size() / 3;
    c.parts[0] = c.text.substr(0, third);
    c.parts[1] = c.text.substr(third, third);
    c.parts[2] = c.text.substr(2 * third);
    return c;
}

inline void writeDataFile(const std::filesystem::path& path, const Text& plain) {
    ByteString data = encryptDataFile(ByteString(plain), dataFilePassword());
    std::ofstream(path, std::ios::binary) << data.str();
}

inline CatalogueFixture writeCatalogue(const std::filesystem::path& folder, int records,
                                       const std::string& coverBase = "http://127.0.0.1:18080/covers/",
                                       const Text& extra = {}) {
    std::filesystem::create_directories(folder);
    CatalogueFixture c = makeCatalogue(records, coverBase, extra);
    writeDataFile(folder / "key.ini", gbk("关键词\r\n高级查找\r\n"));
    for (int i = 0; i < 3; ++i) writeDataFile(folder / (std::to_string(i + 1) + ".ini"), c.parts[i]);
    return c;
}

} // namespace qs::test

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

// `records` records; record k has the name "测试标题k 青梭样本", the code "QS-k" (k from 1000
// on) and a cover URL on coverBase.
inline CatalogueFixture makeCatalogue(int records, const std::string& coverBase) {
    CatalogueFixture c;
    for (int k = 1000; k < 1000 + records; ++k) {
        std::string n = std::to_string(k);
        c.text += gbk("/名字测试标题" + n + " 青梭样本名字//番号QS-" + n + "番号//图片" + coverBase + "QS-" +
                      n + ".jpg图片/\r\n");
    }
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
                                       const std::string& coverBase = "http://127.0.0.1:18080/covers/") {
    std::filesystem::create_directories(folder);
    CatalogueFixture c = makeCatalogue(records, coverBase);
    writeDataFile(folder / "key.ini", gbk("关键词\r\n高级查找\r\n"));
    for (int i = 0; i < 3; ++i) writeDataFile(folder / (std::to_string(i + 1) + ".ini"), c.parts[i]);
    return c;
}

} // namespace qs::test

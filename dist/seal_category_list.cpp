// SPDX-License-Identifier: MIT
// Build step: the category list an installation ships. Reads a UTF-8 text of one entry per line
// and writes it the way the program reads key.ini: GBK, every line ended by CR LF, sealed in a
// data file under the program's password.
//   qingsuo_seal_category_list LIST.txt key.ini

#include "catalogue/data_file.h"
#include "platform/codepage.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

int fail(const char* path, const std::string& why) {
    std::fprintf(stderr, "qingsuo_seal_category_list: %s: %s\n", path, why.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qingsuo_seal_category_list LIST.txt key.ini\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return fail(argv[1], "cannot read the file");
    std::string plain;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::u16string text = qs::decodeToUtf16(line, qs::kUtf8);
        const std::string gbk = qs::utf16ToGbk(text);
        // A character GBK lacks would reach the window as '?': refuse it here instead.
        if (qs::gbkToUtf16(gbk) != text)
            return fail(argv[1], "line " + std::to_string(number) + " is not GBK text");
        plain += gbk + "\r\n";
    }
    if (plain.empty()) return fail(argv[1], "no categories");
    const qs::ByteString sealed = qs::encryptDataFile(qs::ByteString(plain), qs::dataFilePassword());
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(sealed.data(), static_cast<std::streamsize>(sealed.size()));
    if (!out) return fail(argv[2], "cannot write the file");
    return 0;
}

// SPDX-License-Identifier: MIT
// qingsuo-datafile: seals and opens the program's data files, and writes a sample catalogue.
//   qingsuo-datafile encrypt PLAIN OUT
//   qingsuo-datafile decrypt IN OUT
//   qingsuo-datafile sample --records N [--seed S] DIR

#include "catalogue/data_file.h"
#include "tools/sample_catalogue.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Prints the three command forms and returns 2, the exit code that main and sample give back for
// any malformed command line.
int usage() {
    std::fprintf(stderr, "usage: qingsuo-datafile encrypt PLAIN OUT\n"
                         "       qingsuo-datafile decrypt IN OUT\n"
                         "       qingsuo-datafile sample --records N [--seed S] DIR\n");
    return 2;
}

// Accepts only an existing regular file, checked through an error code so that a missing path or a
// directory returns false instead of throwing; readFileAt then fills bytes from offset 0.
bool readFile(const char* path, std::string& bytes) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    qs::readFileAt(path, bytes, 0); // an empty file reads as no bytes
    return true;
}

// Any existing file is truncated, and the result is the stream state after the write, so a path
// that cannot be opened fails here.
bool writeFile(const char* path, const char* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

int fail(const char* path, const char* why) {
    std::fprintf(stderr, "qingsuo-datafile: %s: %s\n", path, why);
    return 1;
}

int encrypt(const char* plainPath, const char* outPath) {
    std::string plain;
    if (!readFile(plainPath, plain)) return fail(plainPath, "cannot read the file");
    // An empty payload has no container: it is written as an empty file.
    const qs::ByteString sealed =
        qs::encryptDataFile(qs::ByteString(std::move(plain)), qs::dataFilePassword());
    if (!writeFile(outPath, sealed.data(), sealed.size())) return fail(outPath, "cannot write the file");
    return 0;
}

int decrypt(const char* inPath, const char* outPath) {
    std::string bytes;
    if (!readFile(inPath, bytes)) return fail(inPath, "cannot read the file");
    // Decryption rewrites the buffer in place and reports where the plain bytes start and how long
    // they are, so only that slice is written out.
    std::size_t offset = 0, length = 0;
    const qs::DataFileRefusal refusal =
        qs::decryptDataFileInPlace(bytes.data(), bytes.size(), qs::dataFilePassword(), &offset, &length);
    // On any refusal, describeRefusal gives the reason and nothing is written to OUT.
    if (refusal != qs::DataFileRefusal::None) return fail(inPath, qs::describeRefusal(refusal));
    if (!writeFile(outPath, bytes.data() + offset, length)) return fail(outPath, "cannot write the file");
    return 0;
}

// Accepts only a whole, non-negative decimal no larger than max: for "12x", end stops at 'x' and
// the parse fails; "" fails the first check; a value beyond long long comes back clamped by
// strtoll and fails the max check.
bool parseNumber(const char* text, long long max, long long* value) {
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (!*text || *end || v < 0 || v > max) return false;
    *value = v;
    return true;
}

int sample(int argc, char** argv) {
    // records starts at -1 so that a missing --records is caught below; seed defaults to 1.
    long long records = -1, seed = 1;
    const char* dir = nullptr;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--records" && i + 1 < argc) {
            if (!parseNumber(argv[++i], 100000000, &records)) return usage();
        } else if (arg == "--seed" && i + 1 < argc) {
            if (!parseNumber(argv[++i], 0xFFFFFFFFll, &seed)) return usage();
        } else if (!dir && arg.rfind("--", 0) != 0) {
            dir = argv[i];
        } else {
            return usage();
        }
    }
    if (records < 0 || !dir) return usage();
    try {
        qs::writeSampleCatalogue(dir, static_cast<int>(records), static_cast<unsigned>(seed));
    } catch (const std::exception& e) {
        return fail(dir, e.what());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    // encrypt and decrypt need exactly two paths; any other count falls through to usage.
    if (command == "encrypt" && argc == 4) return encrypt(argv[2], argv[3]);
    if (command == "decrypt" && argc == 4) return decrypt(argv[2], argv[3]);
    if (command == "sample") return sample(argc, argv);
    return usage();
}

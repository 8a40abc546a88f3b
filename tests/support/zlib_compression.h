// SPDX-License-Identifier: MIT
#pragma once
// Bodies compressed as web servers send them, made with zlib.

#include <zlib.h>

#include <stdexcept>
#include <string>

namespace qs::test {

// `plain` compressed by zlib: with a gzip wrapper (windowBits 31) or a zlib one (15), the
// format HTTP calls "deflate".
inline std::string zlibCompressed(const std::string& plain, int windowBits) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, static_cast<uLong>(plain.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}
inline std::string gzipped(const std::string& plain) {
    return zlibCompressed(plain, 31);
}
inline std::string deflated(const std::string& plain) {
    return zlibCompressed(plain, 15);
}

} // namespace qs::test

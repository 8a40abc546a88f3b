// SPDX-License-Identifier: MIT
#include "torrent/source_search_url.h"

#include "platform/codepage.h"

#include <QByteArray>

namespace qs {

std::string percentEncodedCode(const Text& code, CodeCharset charset) {
    // The code is held as GBK, so a GBK source sends its bytes unchanged; any other charset reads
    // them as GBK and writes them as UTF-8 before encoding.
    const std::string bytes = charset == CodeCharset::Gbk ? code : encodeFromUtf16(gbkToUtf16(code), kUtf8);
    // Unreserved characters stay, every other byte becomes %XX with upper-case digits.
    const QByteArray encoded =
        QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toPercentEncoding();
    return encoded.toStdString();
}

std::string sourceSearchUrl(const std::string& urlTemplate, const Text& code, CodeCharset charset) {
    static const std::string kPlaceholder = "{code}";
    const std::string encoded = percentEncodedCode(code, charset);
    std::string url;
    std::size_t from = 0;
    // Each pass copies the text before a placeholder plus the encoded code, then resumes after the
    // placeholder: "s?q={code}&k={code}" with code AB gives "s?q=AB&k=AB".
    for (std::size_t at; (at = urlTemplate.find(kPlaceholder, from)) != std::string::npos;
         from = at + kPlaceholder.size())
        url += urlTemplate.substr(from, at - from) + encoded;
    // Adds the tail after the last placeholder, or the whole template when there is none.
    return url + urlTemplate.substr(from);
}

std::vector<std::string> sourceSearchUrls(const SourceDefinition& definition, const Text& code) {
    std::vector<std::string> urls;
    for (const std::string& t : definition.search)
        urls.push_back(sourceSearchUrl(t, code, definition.codeCharset));
    return urls;
}

} // namespace qs

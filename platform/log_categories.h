// SPDX-License-Identifier: MIT
#pragma once
// The program's diagnostics: Qt logging categories that stay silent unless QT_LOGGING_RULES turns
// them on (QT_LOGGING_RULES="qingsuo.*=true"). Messages go out at debug level only, and every
// category is declared to show nothing below critical by default, so a default run writes nothing.
//
//   qingsuo.web        each request: method, URL, status, curl's reason when it failed, time taken
//   qingsuo.download   the archive task: link, size, end and reason
//   qingsuo.startup    the version marker read, the archive link resolved or why not
//   qingsuo.catalogue  each part loaded: size and records, or why it counts as empty
//   qingsuo.torrent    each torrent source asked: its request (source, URL) and its verdict

#include <QByteArray>
#include <QLoggingCategory>

#include <string_view>

namespace qs {

Q_DECLARE_LOGGING_CATEGORY(lcWeb)
Q_DECLARE_LOGGING_CATEGORY(lcDownload)
Q_DECLARE_LOGGING_CATEGORY(lcStartup)
Q_DECLARE_LOGGING_CATEGORY(lcCatalogue)
Q_DECLARE_LOGGING_CATEGORY(lcTorrent)

// Bytes as a log line shows them: quoted, with line breaks and bytes outside ASCII escaped, so a
// trailing "\r\n" or a stray control byte is seen for what it is.
inline QByteArray loggedBytes(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace qs

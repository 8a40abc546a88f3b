// SPDX-License-Identifier: MIT
#include "platform/log_categories.h"

namespace qs {

// The names given here are what QT_LOGGING_RULES matches, so renaming one breaks any rule that
// enables it.
Q_LOGGING_CATEGORY(lcWeb, "qingsuo.web", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcDownload, "qingsuo.download", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcStartup, "qingsuo.startup", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcCatalogue, "qingsuo.catalogue", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcTorrent, "qingsuo.torrent", QtCriticalMsg)

} // namespace qs

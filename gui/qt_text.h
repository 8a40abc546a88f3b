// SPDX-License-Identifier: MIT
#pragma once
// The boundary between the program's GBK Text and Qt's UTF-16 strings. Widgets hold QString;
// everything behind them holds GBK bytes, converted only where a widget shows or hands over text.

#include "core/text.h"
#include "platform/codepage.h"

#include <QString>

namespace qs {

inline QString toQString(std::string_view gbkText) {
    if (gbkText.empty()) return {};
    return QString::fromStdU16String(gbkToUtf16(gbkText));
}

inline Text fromQString(const QString& s) {
    if (s.isEmpty()) return {};
    return utf16ToGbk(s.toStdU16String());
}

} // namespace qs

// SPDX-License-Identifier: MIT
#pragma once
// One QApplication for a whole test program, made on first use on the main thread and kept to
// the end (Qt allows only one, and widgets need it).

#include <QApplication>

namespace qs::test_support {

inline QApplication& testApplication() {
    static int argc = 1;
    static char name[] = "qingsuo-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) app = new QApplication(argc, argv);
    return *app;
}

} // namespace qs::test_support

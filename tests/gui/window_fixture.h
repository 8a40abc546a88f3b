// SPDX-License-Identifier: MIT
#pragma once
// The real main window, shown and active, with what it asked for counted, and a way of filling
// its lists as the program does.

#include "gui/main_window.h"
#include "gui/qt_text.h"
#include "tests/support/test_application.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qs::test {

inline QString ui(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Result rows as a search lists them: views into one text that the batch keeps alive.
struct ResultBatch {
    std::shared_ptr<std::string> text = std::make_shared<std::string>();
    std::vector<ResultEntry> entries;
};

struct ResultTexts {
    Text name, code, coverUrl;
};

inline ResultBatch resultBatch(const std::vector<ResultTexts>& rows) {
    ResultBatch batch;
    std::size_t total = 0;
    for (const ResultTexts& r : rows) total += r.name.size() + r.code.size() + r.coverUrl.size();
    batch.text->reserve(total); // the views below must not move with the text
    for (const ResultTexts& r : rows) {
        auto view = [&](const Text& t) {
            const std::size_t at = batch.text->size();
            *batch.text += t;
            return std::string_view(batch.text->data() + at, t.size());
        };
        const std::string_view name = view(r.name), code = view(r.code), cover = view(r.coverUrl);
        batch.entries.push_back({name, code, cover});
    }
    return batch;
}

// What the window asked for, in the order it asked.
struct Requests {
    int searches = 0, ticks = 0, closes = 0;
    std::vector<std::pair<RowId, Text>> lookups;
    std::vector<Text> covers;
    std::vector<std::pair<int, FileRow>> copies;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::testApplication();
        // The popup menu is answered by `chooseCommand` without a modal loop; left empty, no
        // command is chosen.
        window = new MainWindow([this](const QStringList& labels, QPoint at) {
            ++menusShown;
            menuLabels = labels;
            menuAt = at;
            return chooseCommand ? chooseCommand(labels) : -1;
        });
        QObject::connect(window, &MainWindow::searchRequested, [this] { ++asked.searches; });
        QObject::connect(window, &MainWindow::progressTicked, [this] { ++asked.ticks; });
        QObject::connect(window, &MainWindow::closed, [this] { ++asked.closes; });
        QObject::connect(window, &MainWindow::lookupRequested,
                         [this](RowId row, const Text& code) { asked.lookups.emplace_back(row, code); });
        QObject::connect(window, &MainWindow::coverRequested,
                         [this](const Text& url) { asked.covers.push_back(url); });
        QObject::connect(window, &MainWindow::copyRequested,
                         [this](int row, const FileRow& file) { asked.copies.emplace_back(row, file); });
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, 60000));
    }
    void TearDown() override { delete window.data(); }

    template <class W>
    W* child(const char* name) {
        W* w = window->findChild<W*>(ui(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Lets the window run what a focus change queued for it (the search box's focus routines
    // run once the focus has been announced); everything queued so far has run on return.
    void settle() { QCoreApplication::sendPostedEvents(); }

    // The search box's text and colour as shown.
    Text searchBoxText() { return fromQString(child<QLineEdit>("编辑框1")->text()); }
    QColor searchBoxColour() { return child<QLineEdit>("编辑框1")->palette().color(QPalette::Text); }

    void appendResults(const std::vector<ResultTexts>& rows) {
        ResultBatch batch = resultBatch(rows);
        window->appendResults(batch.entries, batch.text);
    }
    // `rows` result rows named "row 0", "row 1", ... and as many files.
    void fillResults(int rows) {
        std::vector<ResultTexts> texts;
        for (int i = 0; i < rows; ++i)
            texts.push_back(
                {"row " + std::to_string(i), "CODE-" + std::to_string(i), "http://c/" + std::to_string(i)});
        appendResults(texts);
    }
    void fillFiles(int rows) {
        std::vector<FileRow> files;
        for (int i = 0; i < rows; ++i)
            files.push_back({"file " + std::to_string(i), "hash" + std::to_string(i), {}});
        window->appendFiles(std::move(files));
    }

    QPointer<MainWindow> window;
    Requests asked;
    std::function<int(const QStringList& labels)> chooseCommand;
    int menusShown = 0;
    QStringList menuLabels;
    QPoint menuAt;
};

} // namespace qs::test

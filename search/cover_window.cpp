// SPDX-License-Identifier: MIT
#include "search/cover_window.h"

#include "gui/controls.h"
#include "gui/main_window.h"
#include "gui/window_access.h"
#include "platform/codepage.h"
#include "platform/url_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <atomic>
#include <thread>

namespace qs {
namespace {

// Only the picture kinds the window has always shown; anything else shows no picture.
QImage decodeCover(const ByteString& bytes) {
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (format != "jpeg" && format != "bmp" && format != "gif" && format != "ico" && format != "cur")
        return {};
    return reader.read();
}

class CoverWindow : public QWidget {
public:
    explicit CoverWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
        setWindowTitle(QString::fromUtf8("封面"));
        setAccessibleName(windowTitle());
        setAttribute(Qt::WA_DeleteOnClose);
        setFixedSize(541, 381);
        if (QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
            move(screen->geometry().center() - rect().center());
    }

    void setPicture(const QImage& picture) {
        picture_ = picture;
        update();
    }
    const QImage& picture() const { return picture_; }

    // Each fetch takes a ticket; only the newest ticket's answer is shown.
    std::uint64_t nextTicket() { return ++ticket_; }
    bool isNewest(std::uint64_t ticket) const { return ticket == ticket_; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (picture_.isNull()) return;
        QPainter painter(this);
        QRect target = coverPictureRect(picture_.size(), size());
        painter.drawImage(target, picture_);
    }

private:
    QImage picture_;
    std::uint64_t ticket_ = 0;
};

QPointer<CoverWindow> openWindow;

} // namespace

QRect coverPictureRect(QSize picture, QSize client) {
    if (picture.isEmpty()) return {};
    int w = picture.width(), h = picture.height();
    if (w > client.width() || h > client.height()) {
        double ratio = std::min(double(client.width()) / w, double(client.height()) / h);
        w = static_cast<int>(w * ratio);
        h = static_cast<int>(h * ratio);
    }
    return QRect((client.width() - w) / 2, (client.height() - h) / 2, w, h);
}

QWidget* coverWindow() {
    return openWindow.data();
}

QImage coverPicture() {
    return openWindow ? openWindow->picture() : QImage();
}

void showCover() {
    auto controls = mainWindowControls();
    if (!controls || !controls->window) return;
    if (!openWindow) {
        openWindow = new CoverWindow(controls->window);
        openWindow->show();
    } else {
        if (openWindow->isMinimized()) openWindow->showNormal();
        openWindow->raise();
        openWindow->activateWindow();
    }
    Text url = controls->列表框1.itemText(controls->超级列表框1.selectedRow());
    QPointer<CoverWindow> window = openWindow;
    std::uint64_t ticket = window->nextTicket();
    // A slow cover host must not freeze the windows: fetch on a thread of its own and hand the
    // bytes back to the window thread, which decodes and shows them. The thread itself never
    // touches Qt, so it may outlive the windows and the application object: once the main window
    // is gone the hand-over does nothing.
    std::thread([controls, url, window, ticket] {
        const ByteString bytes = readUrlFile(url);
        controls->access->run([&](MainWindow&) {
            if (window && window->isNewest(ticket)) window->setPicture(decodeCover(bytes));
        });
    }).detach();
}

} // namespace qs

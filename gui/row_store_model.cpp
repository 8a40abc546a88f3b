// SPDX-License-Identifier: MIT
#include "gui/row_store_model.h"

#include "core/handoff_annotations.h"
#include "gui/qt_text.h"

#include <QCoreApplication>

namespace qs {
namespace {

// Posted by a writing thread, handled on the window thread: the store has changed. An event of
// our own rather than a queued call, so the hand-off can be marked where it is made and taken.
QEvent::Type storeChanged() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace

RowStoreModel::RowStoreModel(RowStore& store, QStringList headers, std::vector<QIcon> images, QObject* parent)
    : QAbstractTableModel(parent), store_(store), headers_(std::move(headers)), images_(std::move(images)) {
    store_.setListener([this] {
        auto* changed = new QEvent(storeChanged());
        QS_HANDOFF_SENT(changed);
        QCoreApplication::postEvent(this, changed);
    });
    sync();
}

RowStoreModel::~RowStoreModel() {
    detach();
}

void RowStoreModel::detach() {
    if (!attached_) return;
    attached_ = false;
    store_.setListener(nullptr);
}

int RowStoreModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int RowStoreModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : store_.columns();
}

QVariant RowStoreModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // The store may already be ahead of the mirror (cleared, refilled); it answers empty for rows
    // it no longer has and the pending sync puts the view right.
    if (role == Qt::DisplayRole) {
        return toQString(store_.text(index.row(), index.column()));
    }
    if (role == Qt::DecorationRole) {
        int image = store_.image(index.row(), index.column());
        if (image >= 0 && image < static_cast<int>(images_.size()))
            return images_[static_cast<std::size_t>(image)];
    }
    return {};
}

QVariant RowStoreModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < headers_.size()) {
        return headers_[section];
    }
    return {};
}

bool RowStoreModel::event(QEvent* e) {
    QS_HANDOFF_RECEIVED(e);
    if (e->type() != storeChanged()) return QAbstractTableModel::event(e);
    sync();
    return true;
}

void RowStoreModel::sync() {
    RowStore::Changes c = store_.takeChanges();
    if (c.epoch != epoch_) {
        beginResetModel();
        epoch_ = c.epoch;
        rows_ = c.rows;
        endResetModel();
        return;
    }
    if (c.dirtyFirst >= 0 && c.dirtyFirst < rows_) {
        int last = std::min(c.dirtyLast, rows_ - 1);
        emit dataChanged(index(c.dirtyFirst, 0), index(last, columnCount() - 1));
    }
    if (c.rows > rows_) {
        beginInsertRows({}, rows_, c.rows - 1);
        rows_ = c.rows;
        endInsertRows();
    }
}

} // namespace qs

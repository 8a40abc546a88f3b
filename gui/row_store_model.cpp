// SPDX-License-Identifier: MIT
#include "gui/row_store_model.h"

#include "gui/qt_text.h"

#include <QMetaObject>

namespace qs {

RowStoreModel::RowStoreModel(RowStore& store, QStringList headers, std::vector<QIcon> images, QObject* parent)
    : QAbstractTableModel(parent), store_(store), headers_(std::move(headers)), images_(std::move(images)) {
    store_.setListener(
        [this] { QMetaObject::invokeMethod(this, &RowStoreModel::sync, Qt::QueuedConnection); });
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

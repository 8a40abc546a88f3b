// SPDX-License-Identifier: MIT
#pragma once
// A list widget's view of a RowStore. The model mirrors only the number of rows (and the epoch
// of the last clear) on the window thread, so the view gets proper insert and reset
// notifications; cell texts stay GBK in the store and are converted only when painted.

#include "gui/row_store.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>
#include <vector>

namespace qs {

class RowStoreModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Row images are icons, so each is drawn from its picture at the view's device pixel ratio.
    RowStoreModel(RowStore& store, QStringList headers, std::vector<QIcon> images, QObject* parent);
    ~RowStoreModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool event(QEvent* e) override;

    // Brings the mirror up to date with the store now; window thread only.
    void sync();
    // Stops listening to the store (before the store closes or the model goes).
    void detach();

private:
    RowStore& store_;
    QStringList headers_;
    std::vector<QIcon> images_;
    int rows_ = 0;
    std::uint64_t epoch_ = 0;
    bool attached_ = true;
};

} // namespace qs

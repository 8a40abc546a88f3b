// SPDX-License-Identifier: MIT
#include "gui/result_list_model.h"

#include "gui/icons.h"
#include "gui/qt_text.h"

namespace qs {

ResultListModel::ResultListModel(QObject* parent)
    : QAbstractTableModel(parent), icons_{svgIcon("check"), svgIcon("green-ball"), svgIcon("red-ball"),
                                          svgIcon("back-arrow")} {}

void ResultListModel::append(std::span<const ResultEntry> entries, std::shared_ptr<const void> keepAlive) {
    // An empty batch returns before beginInsertRows, whose range would otherwise be first to
    // first-1, and its keepAlive is not stored.
    if (entries.empty()) return;
    const int first = count();
    // The new rows run from the current count on: with 10 rows listed and 3 entries, rows 10 to 12
    // are announced.
    beginInsertRows({}, first, first + static_cast<int>(entries.size()) - 1);
    for (const ResultEntry& e : entries) rows_.push_back({e.name, e.code, e.coverUrl, ResultIcon::GreenBall});
    // Only the last kept owner is compared, by pointer, so batches of one search keep their owner
    // once, while A, B, A keeps A twice until the next clear.
    if (keepAlive && (keptAlive_.empty() || keptAlive_.back() != keepAlive))
        keptAlive_.push_back(std::move(keepAlive));
    endInsertRows();
}

void ResultListModel::clear() {
    beginResetModel();
    rows_.clear();
    markedNames_.clear();
    keptAlive_.clear();
    // Bumping listing_ makes every RowId handed out before the clear miss in rowOf, even when a
    // later append lists a row at the same index again.
    ++listing_;
    endResetModel();
}

// Marks are keyed by row index, which holds because rows are removed only all at once by clear.
bool ResultListModel::setMark(RowId id, ResultIcon icon, const Text& shownName) {
    const std::optional<int> index = rowOf(id);
    if (!index) return false;
    rows_[static_cast<std::size_t>(*index)].icon = icon;
    // A shown name equal to the stored one drops the entry, so markedNames_ holds only real
    // differences and row() leaves markedName empty.
    if (shownName == rows_[static_cast<std::size_t>(*index)].name)
        markedNames_.erase(*index);
    else
        markedNames_[*index] = shownName;
    // Only the name cell changes, in both its text and its picture, so only that cell is reported.
    const QModelIndex cell = this->index(*index, NameColumn);
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::DecorationRole});
    return true;
}

ResultRow ResultListModel::row(int index) const {
    if (!valid(index)) return {};
    const StoredRow& r = rows_[static_cast<std::size_t>(index)];
    ResultRow value{r.name, r.code, r.coverUrl, r.icon, {}, idOf(index)};
    if (auto marked = markedNames_.find(index); marked != markedNames_.end())
        value.markedName = marked->second;
    return value;
}

// An invalid index gives the default RowId with listing 0, which rowOf never matches because
// listing_ starts at 1 and only grows.
RowId ResultListModel::idOf(int index) const {
    return valid(index) ? RowId{listing_, index} : RowId{};
}

std::optional<int> ResultListModel::rowOf(RowId id) const {
    if (id.listing != listing_ || !valid(id.index)) return std::nullopt;
    return id.index;
}

// A flat table: no cell has children.
int ResultListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int ResultListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !valid(index.row())) return {};
    const StoredRow& r = rows_[static_cast<std::size_t>(index.row())];
    // The texts stay GBK in the model and are converted only for the rows painted or read.
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case NameColumn: {
            auto marked = markedNames_.find(index.row());
            return toQString(marked == markedNames_.end() ? r.name : std::string_view(marked->second));
        }
        case CodeColumn:
            return toQString(r.code);
        case CoverColumn:
            return toQString(r.coverUrl);
        default:
            return {};
        }
    }
    // The bound check returns no picture for an icon value past the four loaded.
    if (role == Qt::DecorationRole && index.column() == NameColumn &&
        static_cast<std::size_t>(r.icon) < icons_.size())
        return icons_[static_cast<std::size_t>(r.icon)];
    return {};
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Any other column, including the cover column, gets no header text.
    if (section == NameColumn) return QString::fromUtf8("搜索结果[双击查看更多信息]");
    if (section == CodeColumn) return QString::fromUtf8("番号");
    return {};
}

} // namespace qs

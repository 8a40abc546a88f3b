// SPDX-License-Identifier: MIT
#include "gui/file_list_model.h"

#include "gui/icons.h"
#include "gui/qt_text.h"

#include <algorithm>
#include <iterator>

namespace qs {

// The icons are stored in FileIcon order, so an enumerator's value indexes its icon.
FileListModel::FileListModel(QObject* parent)
    : QAbstractTableModel(parent), icons_{svgIcon("picture-file"), svgIcon("magnet")} {}

// Empty input returns early, because the announced range would end before it starts. With 3 rows
// and 2 appended, rows 3 to 4 are announced to the views.
void FileListModel::append(std::vector<FileRow> rows) {
    if (rows.empty()) return;
    const int first = count();
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

// The position is clamped: -5 becomes 0, and 99 with 3 rows becomes 3, which appends. The views
// are told the range before the vector changes.
void FileListModel::insert(int at, std::vector<FileRow> rows) {
    if (rows.empty()) return;
    const int first = std::clamp(at, 0, count());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    rows_.insert(rows_.begin() + first, std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
    endInsertRows();
}

void FileListModel::remove(int index) {
    if (!valid(index)) return;
    beginRemoveRows({}, index, index);
    rows_.erase(rows_.begin() + index);
    endRemoveRows();
}

// A reset tells the views to drop everything at once, instead of announcing each removed row.
void FileListModel::clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

// Only the title cell's display text is announced as changed; the hash column keeps its value.
void FileListModel::setTitle(int index, const Text& title) {
    if (!valid(index)) return;
    rows_[static_cast<std::size_t>(index)].title = title;
    const QModelIndex cell = this->index(index, TitleColumn);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

// Returns a copy, so the caller's row stays unchanged when the model changes afterwards.
FileRow FileListModel::row(int index) const {
    return valid(index) ? rows_[static_cast<std::size_t>(index)] : FileRow{};
}

// A valid parent gets no children, which keeps the model a flat table.
int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// The tooltip appears only when a source is set. An icon value past the end of the icons yields no
// picture instead of reading out of range.
QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !valid(index.row())) return {};
    const FileRow& r = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        if (index.column() == TitleColumn) return toQString(r.title);
        if (index.column() == HashColumn) return toQString(r.infoHash);
        return {};
    }
    if (role == Qt::ToolTipRole && index.column() == TitleColumn && !r.source.empty())
        return QString::fromUtf8("来源：") + toQString(r.source);
    if (role == Qt::DecorationRole && index.column() == TitleColumn &&
        static_cast<std::size_t>(r.icon) < icons_.size())
        return icons_[static_cast<std::size_t>(r.icon)];
    return {};
}

// Only the title column has header text; the hidden hash column gets none.
QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == TitleColumn)
        return QString::fromUtf8("文件列表[双击复制磁链]");
    return {};
}

} // namespace qs

// SPDX-License-Identifier: MIT
#pragma once
// The rows of the file list: one value per file the torrent site listed (its title, its
// info-hash and where it came from), so a title and its hash can never drift apart. The visible
// list shows the title, with the site that listed it as its tooltip when that is not the built-in
// one; the hidden list box beside it shows the hash column of the same model.

#include "core/text.h"

#include <QAbstractTableModel>
#include <QIcon>

#include <cstdint>
#include <vector>

namespace qs {

// The pictures a file row can show, in the order of the list's image list.
enum class FileIcon : std::uint8_t {
    PictureFile, // not used by the program
    Magnet,      // every file a lookup listed
};

struct FileRow {
    Text title;
    Text infoHash;
    Text source; // the site that listed it; empty for the built-in one
    FileIcon icon = FileIcon::Magnet;
    friend bool operator==(const FileRow&, const FileRow&) = default;
};

class FileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TitleColumn, HashColumn, ColumnCount };

    explicit FileListModel(QObject* parent = nullptr);

    void append(std::vector<FileRow> rows);
    // Puts `rows` before row `at` (at the end when `at` is past it).
    void insert(int at, std::vector<FileRow> rows);
    void clear();
    // Takes row `index` out; nothing when there is no such row.
    void remove(int index);
    // Replaces the title of row `index`; nothing when there is no such row.
    void setTitle(int index, const Text& title);

    int count() const { return static_cast<int>(rows_.size()); }
    // The row at `index`; an empty row when there is none.
    FileRow row(int index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    bool valid(int index) const { return index >= 0 && index < count(); }

    std::vector<FileRow> rows_;
    std::vector<QIcon> icons_;
};

} // namespace qs

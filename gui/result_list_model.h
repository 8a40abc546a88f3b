// SPDX-License-Identifier: MIT
#pragma once
// The rows of the result list: one value per catalogue entry found (its name, its code and its
// cover address), so the three can never drift apart. The visible list shows the name (and holds
// the code in a column no one sees); the hidden list box beside it shows the cover column of the
// same model.

#include "core/text.h"

#include <QAbstractTableModel>
#include <QIcon>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qs {

// The pictures a result row can show, in the order of the list's image list.
enum class ResultIcon : std::uint8_t {
    Check,     // not used by the program
    GreenBall, // an entry the search found
    RedBall,   // an entry the torrent site had nothing for
    BackArrow, // not used by the program
};

// A row as it was listed, for finding it again after a wait: rows are only ever appended and
// cleared as a whole, so (listing, index) names one row until the next clear, and a listing is
// never numbered twice in the model's life.
struct RowId {
    std::uint64_t listing = 0;
    int index = -1;
    friend bool operator==(const RowId&, const RowId&) = default;
};

// An entry to list: views into text that the caller keeps alive with the batch it belongs to.
struct ResultEntry {
    std::string_view name, code, coverUrl;
};

// One row as the model holds it. The views stay valid until the list is cleared; `markedName`,
// when not empty, is the name shown instead of `name` (a mark was put in front of it).
struct ResultRow {
    std::string_view name, code, coverUrl;
    ResultIcon icon = ResultIcon::GreenBall;
    Text markedName;
    RowId id;

    std::string_view shownName() const { return markedName.empty() ? name : std::string_view(markedName); }
};

class ResultListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, CodeColumn, CoverColumn, ColumnCount };

    explicit ResultListModel(QObject* parent = nullptr);

    // Appends one row per entry, each showing the green ball. The views point into text that
    // `keepAlive` holds; the model keeps it while the rows exist, once per batch, never a copy
    // of the texts. Consecutive batches of one search share it and keep it once.
    void append(std::span<const ResultEntry> entries, std::shared_ptr<const void> keepAlive);
    // Removes every row; the ids handed out so far no longer find a row.
    void clear();
    // Changes the picture and the shown name of the row `id` names, when it is still listed.
    bool setMark(RowId id, ResultIcon icon, const Text& shownName);

    int count() const { return static_cast<int>(rows_.size()); }
    // The row at `index`; an empty row (no texts, no id) when there is none.
    ResultRow row(int index) const;
    RowId idOf(int index) const;
    std::optional<int> rowOf(RowId id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // 56 bytes a row, the cost of the two list controls' cells it replaces.
    struct StoredRow {
        std::string_view name, code, coverUrl;
        ResultIcon icon;
    };
    // The rows in chunks of a fixed size: appending never moves the rows already listed, so a
    // batch costs the window thread its own rows only, never a copy of the whole list (a vector
    // that doubles would copy and touch all of 300,000 rows at once), and nothing is reserved
    // beyond the last chunk.
    class Rows {
    public:
        void push_back(const StoredRow& row) {
            if (size_ == chunks_.size() * kChunk) chunks_.push_back(std::make_unique<StoredRow[]>(kChunk));
            chunks_.back()[size_++ % kChunk] = row;
        }
        StoredRow& operator[](std::size_t i) { return chunks_[i / kChunk][i % kChunk]; }
        const StoredRow& operator[](std::size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
        std::size_t size() const { return size_; }
        void clear() {
            chunks_.clear();
            size_ = 0;
        }

    private:
        static constexpr std::size_t kChunk = 4096;
        std::vector<std::unique_ptr<StoredRow[]>> chunks_;
        std::size_t size_ = 0;
    };
    bool valid(int index) const { return index >= 0 && index < count(); }

    Rows rows_;
    std::unordered_map<int, Text> markedNames_; // few rows carry a mark
    std::vector<std::shared_ptr<const void>> keptAlive_;
    std::uint64_t listing_ = 1;
    std::vector<QIcon> icons_;
};

} // namespace qs

// SPDX-License-Identifier: MIT
#include "app/search_wiring.h"

#include "catalogue/catalogue_store.h"
#include "gui/main_window.h"
#include "platform/codepage.h"
#include "search/catalogue_search.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace qs {
namespace {

// The selector's and the search box's texts as a search reads them before each record, from the
// window's copies. A text is fetched again only when its change count has moved, so a read costs
// two atomic loads; the count is read before the text, so a change slipping in between makes the
// next read fetch again rather than keep a stale text.
SearchTextSource searchTextsOf(std::shared_ptr<const SearchFields> fields) {
    return
        [fields, modeSeen = UINT64_MAX, searchSeen = UINT64_MAX, mode = Text(), search = Text()]() mutable {
            auto refresh = [](const RememberedText& field, std::uint64_t& seen, Text& text) {
                const std::uint64_t count = field.changeCount();
                if (count == seen) return;
                seen = count;
                text = field.get();
            };
            refresh(fields->mode, modeSeen, mode);
            refresh(fields->search, searchSeen, search);
            return SearchTexts{mode, search};
        };
}

} // namespace

void wireCatalogueSearch(MainWindow& window, CatalogueSearch& search, const CatalogueStore& store) {
    MainWindow* shown = &window;
    CatalogueSearch* job = &search;
    const CatalogueStore* catalogue = &store;
    QObject::connect(shown, &MainWindow::searchRequested, shown, [shown, job, catalogue] {
        job->start(catalogue->current(), searchTextsOf(shown->searchFields()));
    });
    QObject::connect(job, &CatalogueSearch::started, shown, [shown] {
        static const Text searching = gbk("【青梭】正在查找...");
        shown->setCaption(searching);
        shown->clearResults();
    });
    QObject::connect(job, &CatalogueSearch::entriesFound, shown, [shown](const EntryBatch& batch) {
        // The rows are views into the catalogue text the search held: the window keeps it. They
        // go over in pieces, so a batch of a few hundred thousand entries is never copied whole.
        constexpr std::size_t kPiece = 4096;
        std::vector<ResultEntry> entries;
        entries.reserve(std::min(batch.entries.size(), kPiece));
        for (std::size_t from = 0; from < batch.entries.size(); from += kPiece) {
            entries.clear();
            const std::size_t to = std::min(batch.entries.size(), from + kPiece);
            for (std::size_t i = from; i < to; ++i) {
                const CatalogueEntry& e = batch.entries[i];
                entries.push_back({e.name, e.code, e.cover});
            }
            shown->appendResults(entries, batch.catalogue);
        }
    });
    QObject::connect(job, &CatalogueSearch::finished, shown, [shown](int count) {
        static const Text head = gbk("【青梭】搜索完毕，共搜索到");
        static const Text tail = gbk("条结果。");
        shown->setCaption(head + formatNumber(count) + tail);
    });
}

} // namespace qs

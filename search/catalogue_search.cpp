// SPDX-License-Identifier: MIT
#include "search/catalogue_search.h"

#include "catalogue/catalogue_store.h"
#include "gui/controls.h"
#include "platform/codepage.h"
#include "search/matcher.h"
#include "search/record.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace qs {

namespace {

// Never destroyed: a search thread may still finish while the program exits.
struct SearchTurns {
    std::mutex writing;                   // one search writes the lists at a time
    std::atomic<std::uint64_t> newest{0}; // the number of the newest search asked for
    std::atomic<int> threads{0};          // search threads not yet ended
};

SearchTurns& turns() {
    static SearchTurns* t = new SearchTurns;
    return *t;
}

// The selector and search texts as the search reads them before each record. A control's text
// is fetched again only when its change counter has moved, so reading per record costs two
// atomic loads; the counter is read before the text, so a change that slips in between makes
// the next read fetch again rather than keep a stale text.
class ControlTexts {
public:
    explicit ControlTexts(MainWindowControls& controls) : controls_(controls) {}

    SearchTexts current() {
        refresh(controls_.组合框1, selectorSeen_, selector_);
        refresh(controls_.编辑框1, searchSeen_, search_);
        return {selector_, search_};
    }

private:
    template <typename Control>
    static void refresh(const Control& control, std::uint64_t& seen, Text& text) {
        const std::uint64_t count = control.changeCount();
        if (count == seen) return;
        seen = count;
        text = control.text();
    }

    MainWindowControls& controls_;
    std::uint64_t selectorSeen_ = UINT64_MAX;
    std::uint64_t searchSeen_ = UINT64_MAX;
    Text selector_;
    Text search_;
};

void runSearch(std::uint64_t number) {
    const std::shared_ptr<MainWindowControls> controls = mainWindowControls();
    if (!controls) return;
    SearchTurns& t = turns();
    std::lock_guard turn(t.writing);
    auto superseded = [&] { return t.newest.load(std::memory_order_acquire) != number; };
    if (superseded()) return; // a newer click came while this one waited its turn

    static const Text searching = gbk("【青梭】正在查找...");
    static const Text doneHead = gbk("【青梭】搜索完毕，共搜索到");
    static const Text doneTail = gbk("条结果。");
    controls->setCaption(searching);
    ListViewControl& rows = controls->超级列表框1;
    ListBoxControl& covers = controls->列表框1;
    rows.deleteAllRows();
    covers.clear();

    const CatalogueText catalogue = currentCatalogue(); // held whole until the search ends
    ControlTexts texts(*controls);
    const SearchMode mode = searchModeFor(texts.current().selector);
    int found = 0;
    const bool finished = matchRecords(
        *catalogue, mode, [&] { return texts.current(); },
        [&](std::string_view record) {
            if (superseded()) return false;
            // The rows refer to the catalogue text this search holds instead of copying it; the
            // lists keep that text alive for as long as they show the rows.
            const CatalogueEntry entry = entryOf(record);
            rows.appendRow({entry.name, entry.code}, 1, catalogue);
            covers.addItem(entry.cover, catalogue);
            ++found;
            return true;
        });
    if (!finished || superseded()) return; // the newer search writes the lists and the caption
    controls->setCaption(doneHead + formatNumber(found) + doneTail);
}

} // namespace

void startSearch() {
    SearchTurns& t = turns();
    const std::uint64_t number = t.newest.fetch_add(1, std::memory_order_acq_rel) + 1;
    t.threads.fetch_add(1, std::memory_order_acq_rel);
    try {
        std::thread([number, &t] {
            // Below the window thread, so on a busy machine the window keeps its turns.
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
            runSearch(number);
            t.threads.fetch_sub(1, std::memory_order_acq_rel);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the click is lost. Running the search here instead could wait
        // for the lists' lock held by a search that is itself waiting for this thread.
        t.threads.fetch_sub(1, std::memory_order_acq_rel);
    }
}

bool searchInProgress() {
    return turns().threads.load(std::memory_order_acquire) > 0;
}

void searchCatalogue() {
    runSearch(turns().newest.fetch_add(1, std::memory_order_acq_rel) + 1);
}

} // namespace qs

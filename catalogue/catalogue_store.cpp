// SPDX-License-Identifier: MIT
#include "catalogue/catalogue_store.h"

#include <mutex>

namespace qs {

namespace {

// Deliberately never destroyed: a search thread still running while the program exits may
// read the catalogue after static destructors have started.
struct Store {
    std::mutex mutex;
    CatalogueText text = std::make_shared<const Text>();
};

Store& store() {
    static Store* s = new Store;
    return *s;
}

} // namespace

CatalogueText currentCatalogue() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    return s.text;
}

void replaceCatalogue(Text text) {
    CatalogueText next = std::make_shared<const Text>(std::move(text));
    Store& s = store();
    {
        std::lock_guard lock(s.mutex);
        s.text.swap(next);
    }
    // `next` now holds the previous value; it is released here, outside the lock, and only
    // actually freed if no search holds it.
}

void releaseCatalogue() {
    replaceCatalogue(Text());
}

} // namespace qs

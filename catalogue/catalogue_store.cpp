// SPDX-License-Identifier: MIT
#include "catalogue/catalogue_store.h"

namespace qs {

CatalogueText CatalogueStore::current() const {
    std::lock_guard lock(mutex_);
    return text_;
}

void CatalogueStore::replace(Text text) {
    CatalogueText next = std::make_shared<const Text>(std::move(text));
    {
        std::lock_guard lock(mutex_);
        text_.swap(next);
    }
    // `next` now holds the previous value; it is released here, outside the lock, and only
    // actually freed if no search holds it.
}

} // namespace qs

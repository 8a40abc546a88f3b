// SPDX-License-Identifier: MIT
#pragma once
// The catalogue: one Text of all records, shared by the loads that replace it and the searches
// that read it. It is swapped as a whole, so a reader holds either the complete old text or the
// complete new one, and a text a reader still holds is freed only when its last holder lets go.
// One store per program, owned by the top.

#include "core/text.h"

#include <memory>
#include <mutex>

namespace qs {

using CatalogueText = std::shared_ptr<const Text>;

class CatalogueStore {
public:
    // The catalogue at this moment; never null (the empty Text before anything was loaded).
    CatalogueText current() const;
    // Makes `text` the catalogue; the previous value is freed once no reader holds it any more.
    void replace(Text text);

    // Held by a load from its first read of the parts until its text is in place
    // (loading.h): loads never overlap, so the one that started last also finishes last.
    std::mutex& loadTurn() { return loadTurn_; }

private:
    mutable std::mutex mutex_;
    CatalogueText text_ = std::make_shared<const Text>();
    std::mutex loadTurn_;
};

} // namespace qs

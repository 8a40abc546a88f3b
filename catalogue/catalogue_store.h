// SPDX-License-Identifier: MIT
#pragma once
// The catalogue: one Text of all records, shared by the loaders that replace it and the searches
// that read it. It is swapped as a whole, so a reader holds either the complete old text or the
// complete new one, and a text a reader still holds is freed only when its last holder lets go.

#include "core/text.h"

#include <memory>

namespace qs {

using CatalogueText = std::shared_ptr<const Text>;

// The catalogue at this moment; never null (the empty Text before anything was loaded).
CatalogueText currentCatalogue();
// Makes `text` the catalogue; the previous value is freed once no reader holds it any more.
void replaceCatalogue(Text text);
// The exit clean-up: the catalogue becomes empty.
void releaseCatalogue();

} // namespace qs

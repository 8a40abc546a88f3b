// SPDX-License-Identifier: MIT
#pragma once
// A source's search URLs for one entry code.

#include "core/text.h"
#include "torrent/source_definition.h"

#include <string>
#include <vector>

namespace qs {

// The code (GBK text, as the catalogue holds it) percent-encoded as UTF-8 or as GBK bytes:
// A-Z a-z 0-9 - . _ ~ stay, every other byte becomes %XX with upper-case digits.
std::string percentEncodedCode(const Text& code, CodeCharset charset);

// The template with every "{code}" replaced by the encoded code.
std::string sourceSearchUrl(const std::string& urlTemplate, const Text& code, CodeCharset charset);

// The definition's URLs for the code, the first one first and its mirrors after it.
std::vector<std::string> sourceSearchUrls(const SourceDefinition& definition, const Text& code);

} // namespace qs

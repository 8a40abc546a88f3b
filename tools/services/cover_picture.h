// SPDX-License-Identifier: MIT
#pragma once
// The local cover host's pictures: a small JPEG per address, its colours and shapes derived
// from the address so each entry shows its own picture.

#include <string>

namespace qs::services {

// JPEG bytes; empty when the image could not be encoded.
std::string coverJpeg(const std::string& key);

} // namespace qs::services

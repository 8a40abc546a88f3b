// SPDX-License-Identifier: MIT
#pragma once
// What a lookup and a copy put on the lists: the marks in front of a name, and the magnet link a
// file's info-hash makes. Pure functions on GBK text.

#include "core/text.h"

namespace qs {

// "【无资源】" + name, unless the mark already occurs anywhere in it.
Text withNoResourceMark(const Text& name);
// "【已复制】" + title, unless the mark already occurs anywhere in it.
Text withCopiedMark(const Text& title);
// "magnet:?xt=urn:btih:" + the hash, as it stands.
Text magnetUri(const Text& infoHash);

} // namespace qs

// SPDX-License-Identifier: MIT
#include "torrent/marks.h"

#include "platform/codepage.h"

namespace qs {
namespace {

// Adds the mark only when it occurs nowhere in the text, not just at its start. Marking twice
// therefore changes nothing: marked(m, m + x) returns m + x.
Text marked(const Text& mark, const Text& text) {
    return indexOf(text, mark) == -1 ? mark + text : text;
}

} // namespace

Text withNoResourceMark(const Text& name) {
    // Converted once, on the first call.
    static const Text mark = gbk("【无资源】");
    return marked(mark, name);
}

Text withCopiedMark(const Text& title) {
    static const Text mark = gbk("【已复制】");
    return marked(mark, title);
}

Text magnetUri(const Text& infoHash) {
    return "magnet:?xt=urn:btih:" + infoHash;
}

} // namespace qs

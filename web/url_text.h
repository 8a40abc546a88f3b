// SPDX-License-Identifier: MIT
#pragma once
// The small text routines a web request takes URLs and header blocks apart with. They
// know only the "http://" and "https://" schemes and never fail: a search that finds nothing
// gives an empty Text, "/" or a default number.

#include "core/text.h"

namespace qs {

// The host in lower case, without scheme, port or path. Every "https://" and "http://" is
// removed, wherever it stands, before the host is cut out.
Text hostOfUrl(const Text& url);
// The path with its query, beginning with "/"; "/" when there is none. The host is looked up
// from the start of the URL, so for ‘http://h/p’ the path is ‘//h/p’.
Text pathOfUrl(const Text& url);
// The port the URL names, 80 when it names none, 0 when its port text is no number.
int portOfUrl(const Text& url);

// The text between the first begin marker and the next end marker, ignoring case unless told
// otherwise; empty when either is missing. "#引号" in a marker stands for a double quote, and the
// rewritten marker is stored back into the caller's variable.
Text textBetweenMarkers(const Text& text, Text& begin, Text& end, int start = 0, bool caseSensitive = false);
// The same for markers the caller does not keep.
Text textBetweenMarkers(const Text& text, const Text& begin, const Text& end, int start = 0,
                        bool caseSensitive = false);

// The text from position 1 up to the first marker at or after `start`; empty when the marker is
// missing. Exact case unless told otherwise (the opposite default of textBetweenMarkers).
Text textBeforeMarker(const Text& text, const Text& marker, int start = 0, bool ignoreCase = false);

} // namespace qs

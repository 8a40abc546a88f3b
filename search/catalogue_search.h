// SPDX-License-Identifier: MIT
#pragma once
// The search behind the button 图形按钮1: runs through the catalogue in the mode the selector
// 组合框1 names and lists every matching record in 超级列表框1 (entry name, hidden entry code)
// with its cover URL in 列表框1 at the same row.

namespace qs {

// The click handler: starts a search on a thread of its own and returns at once.
void startSearch();

// One whole search on the calling thread: the caption "正在查找...", the lists cleared and
// refilled, then the caption with the number of rows.
//
// Searches never interleave: each click takes a new number, searches run one at a time, and a
// running search stops at the next record boundary as soon as a newer click exists (before
// its final caption), so the newest search clears both lists and fills them alone. After any
// run of clicks the lists stay paired row for row and the caption counts the rows of the last.
void searchCatalogue();

// True while a search started by startSearch has not ended yet (for waiting on it).
bool searchInProgress();

} // namespace qs

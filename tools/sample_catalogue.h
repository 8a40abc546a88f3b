// SPDX-License-Identifier: MIT
#pragma once
// A realistic synthetic catalogue for trying the program and measuring it without real data:
// titles of mixed Chinese, Japanese kana and ASCII words, codes like ‘ABP-123’ from a few
// hundred prefixes, cover URLs and category fields, in GBK and in data-file containers.
// The same record count and seed always give the same bytes.

#include "core/text.h"

#include <string>

namespace qs {

// Words whose share of the records is fixed, for searches with a known hit rate.
Text sampleRareWord();   // in about 0.1% of the titles (1 in 1000)
Text sampleCommonWord(); // in about 10% of the titles
// The category lines of key.ini after "关键词" and "高级查找"; each occurs in the records.
TextList sampleCategories();
// Where the sample's cover URLs point: this prefix followed by a file name.
std::string sampleCoverBase();

// The plain catalogue text of `records` records.
Text sampleCatalogueText(int records, unsigned seed, const std::string& coverBase = sampleCoverBase());

// Writes key.ini, 1.ini, 2.ini and 3.ini into dir (created when missing). The records are spread
// over the three parts, and each part boundary falls inside a record.
void writeSampleCatalogue(const std::string& dir, int records, unsigned seed);
void writeSampleCatalogue(const std::string& dir, int records, unsigned seed, const std::string& coverBase);

} // namespace qs

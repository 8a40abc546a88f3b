// SPDX-License-Identifier: MIT
#pragma once
// Every record tested in turn by the character walk: what the catalogue search must list, however
// it finds it. Shared by the matcher's tests and its fuzz target.

#include "search/matcher.h"
#include "search/record.h"
#include "tests/support/reference_text.h"

#include <string>
#include <vector>

namespace qs::reference {

inline std::vector<std::string> matches(std::string_view catalogue, SearchMode mode,
                                        std::string_view selector, std::string_view search) {
    std::vector<std::string> out;
    for (const std::string& record : split(catalogue, recordDelimiter())) {
        bool match = false;
        if (mode == SearchMode::Keyword)
            match = occurs(between(record, nameOpen(), nameClose()), search);
        else if (mode == SearchMode::Advanced)
            match = occurs(record, search);
        else
            match = occurs(record, selector) && occurs(record, search);
        if (match) out.push_back(record);
    }
    return out;
}

} // namespace qs::reference

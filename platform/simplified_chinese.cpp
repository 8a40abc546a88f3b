// SPDX-License-Identifier: MIT
#include "platform/simplified_chinese.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>

namespace qs {
namespace {

// A transliterator instance is not safe to share between threads; each thread builds its own.
icu::Transliterator* traditionalToSimplified() {
    thread_local std::unique_ptr<icu::Transliterator> instance = [] {
        UErrorCode err = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> t(
            icu::Transliterator::createInstance("Traditional-Simplified", UTRANS_FORWARD, err));
        if (U_FAILURE(err)) t.reset();
        return t;
    }();
    return instance.get();
}

} // namespace

char32_t simplifiedCodePoint(char32_t c) {
    // Only the CJK blocks hold traditional characters; everything else maps to itself at once.
    if (c < 0x2E80) return c;
    icu::Transliterator* t = traditionalToSimplified();
    if (!t) return c;
    icu::UnicodeString s(static_cast<UChar32>(c));
    t->transliterate(s);
    if (s.countChar32() != 1) return c;
    return static_cast<char32_t>(s.char32At(0));
}

} // namespace qs

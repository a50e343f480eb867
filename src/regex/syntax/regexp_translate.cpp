/*
 * Runs one Translator over the pattern with the given flags and copy limit and returns its
 * Translation.
 */
#include "regex/syntax/regexp_translate.h"

#include "regex/syntax/translator.h"

namespace xlt::regex::syntax {

Translation translate(std::u16string_view pattern, bool ignore_case, bool multiline,
                      std::uint64_t copy_limit) {
    return translation::Translator(pattern, ignore_case, multiline, copy_limit).run();
}

}  // namespace xlt::regex::syntax

#include "match/expression_check.h"

#include <cstring>
#include <string_view>

#include "platform/codepage.h"
#include "platform/gbk_units.h"
#include "platform/regexp_translate.h"

namespace xlt::match {

std::optional<SyntaxError> syntax_error(const Text& pattern, bool case_sensitive, bool multiline,
                                        bool quote_substitution) {
    // The expression as RegexObject reads it: up to its first NUL.
    const void* nul = std::memchr(pattern.data(), '\0', pattern.size());
    const std::string_view text(
        pattern.data(), nul ? static_cast<const char*>(nul) - pattern.data() : pattern.size());
    const std::u16string written = gbk::decode(text);
    // "#引号" becomes one quote: remember where each written character lands.
    static const std::u16string token = u"#\u5F15\u53F7";
    std::u16string units;
    std::vector<std::size_t> written_at;  // for each unit of `units`
    for (std::size_t i = 0; i < written.size();) {
        written_at.push_back(i);
        if (quote_substitution && written.compare(i, token.size(), token) == 0) {
            units += u'"';
            i += token.size();
        } else {
            units += written[i++];
        }
    }
    const regexp::Translation t = regexp::translate(units, !case_sensitive, multiline);
    if (t.ok) {
        return std::nullopt;
    }
    SyntaxError error;
    error.offset = t.error_offset < written_at.size() ? written_at[t.error_offset] : written.size();
    error.message = codepage::utf8_to_gbk(t.error_message);
    return error;
}

}  // namespace xlt::match

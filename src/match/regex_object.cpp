#include "match/regex_object.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "match/expression_check.h"
#include "text/gbk_convert.h"

namespace xlt::match {
namespace {

using regex::ByteMatches;
using regex::RegExp;
using regex::RegExpMatch;
using regex::RegExpMatches;
using regex::Span;

static_assert(RegexObject::kNoPlace == ByteMatches::kUnset);

Text to_text(std::u16string_view units) {
    return text::utf16_to_gbk(units);
}

// The bytes of the GBK character that decoded to `unit`: one for ASCII, the euro sign
// (0x80), the private-use character of 0xFF and the U+FFFD of a lead byte without a
// trail byte; two for every other, a pair.
std::uint32_t source_bytes(char16_t unit) {
    return unit < 0x80 || unit == 0x20AC || unit == 0xF8F5 || unit == 0xFFFD ? 1 : 2;
}

// Unit offsets of a decoded source to byte offsets of the source, counting on.
struct ByteCounter {
    std::u16string_view units;
    std::size_t unit = 0;
    std::uint32_t byte = 0;

    std::uint32_t at(std::uint32_t offset) {
        if (offset < unit) {
            unit = 0;
            byte = 0;
        }
        for (; unit < offset; ++unit) {
            byte += source_bytes(units[unit]);
        }
        return byte;
    }
};

}  // namespace

bool RegexObject::create(const Text& pattern_text, const Text& source, bool case_sensitive,
                         bool multiline, bool global_search, bool quote_substitution,
                         const regex::RunBudget& budget) {
    return create(pattern_text, source, nullptr, case_sensitive, multiline, global_search,
                  quote_substitution, budget);
}

bool RegexObject::create(const Text& pattern_text, Text&& source, bool case_sensitive,
                         bool multiline, bool global_search, bool quote_substitution,
                         const regex::RunBudget& budget) {
    return create(pattern_text, source, &source, case_sensitive, multiline, global_search,
                  quote_substitution, budget);
}

bool RegexObject::create(const Text& pattern_text, std::string_view source, Text* owned,
                         bool case_sensitive, bool multiline, bool global_search,
                         bool quote_substitution, const regex::RunBudget& budget) {
    const bool ignore_case = !case_sensitive;
    component_.reset();
    matches_.reset();
    direct_.reset();
    direct_bytes_ = nullptr;
    direct_offsets_ = nullptr;
    count_ = 0;
    groups_ = 0;
    error_ = regex::RunError::none;
    component_ = std::make_shared<RegExp>();
    component_->set_ignore_case(ignore_case);
    component_->set_multiline(multiline);
    component_->set_global(global_search);
    component_->set_second_thread(second_thread_);
    component_->set_pattern(pattern_as_read(pattern_text, quote_substitution));
    if (!component_->is_valid()) {
        error_ = regex::RunError::syntax;
        return false;  // an invalid pattern needs no copy of the source
    }
    regex::TextMatches found = owned ? component_->execute_text(std::move(*owned), budget, &error_)
                                     : component_->execute_text(source, budget, &error_);
    if (found.bytes) {
        direct_ = std::move(found.bytes);
        count_ = static_cast<std::int32_t>(direct_->count());
        groups_ = count_ != 0 ? static_cast<std::int32_t>(direct_->group_count()) : 0;
        direct_bytes_ = direct_->bytes();
        direct_offsets_ = direct_->offsets();
        direct_stride_ = direct_->stride();
        return true;
    }
    matches_ = std::move(found.units);
    if (matches_ && matches_->count() != 0) {
        count_ = static_cast<std::int32_t>(matches_->count());
        groups_ = static_cast<std::int32_t>(matches_->item(0).sub_match_count());
    }
    return matches_ != nullptr;
}

Text RegexObject::current_pattern() const {
    return component_ ? to_text(component_->pattern()) : Text();
}

std::optional<Text> RegexObject::replace(const Text& replacement, const regex::RunBudget& budget,
                                         regex::RunError* why) const {
    if (!matches_ && !direct_) {
        if (why) {
            *why = error_ != regex::RunError::none ? error_ : regex::RunError::syntax;
        }
        return std::nullopt;  // no valid pattern ran over the source
    }
    const std::u16string with = text::gbk_to_utf16(text::before_nul(replacement));
    const auto result =
        matches_ ? component_->replace(matches_->subject(), with, budget, why)
                 : component_->replace(text::gbk_to_utf16(direct_->text()), with, budget, why);
    if (!result) {
        return std::nullopt;
    }
    return to_text(*result);
}

namespace {

// Sets a replace's component up as the match page's options ask; false, with `why`
// saying so, when the pattern does not compile.
bool set_up_replace(RegExp& component, const Text& pattern_text, bool case_sensitive,
                    bool multiline, bool global_search, bool quote_substitution,
                    regex::RunError* why) {
    component.set_ignore_case(!case_sensitive);
    component.set_multiline(multiline);
    component.set_global(global_search);
    component.set_pattern(pattern_as_read(pattern_text, quote_substitution));
    if (!component.is_valid()) {
        if (why) {
            *why = regex::RunError::syntax;
        }
        return false;
    }
    return true;
}

}  // namespace

std::optional<Text> replace_all(const Text& pattern_text, const Text& source,
                                const Text& replacement, bool case_sensitive, bool multiline,
                                bool global_search, bool quote_substitution,
                                const regex::RunBudget& budget, regex::RunError* why) {
    RegExp component;
    if (!set_up_replace(component, pattern_text, case_sensitive, multiline, global_search,
                        quote_substitution, why)) {
        return std::nullopt;
    }
    // The same subject a create would match: the source up to its first NUL.
    const auto result =
        component.replace(text::gbk_to_utf16(text::before_nul(source)),
                          text::gbk_to_utf16(text::before_nul(replacement)), budget, why);
    if (!result) {
        return std::nullopt;
    }
    return to_text(*result);
}

bool replace_all_pieces(const Text& pattern_text, Text&& source, const Text& replacement,
                        bool case_sensitive, bool multiline, bool global_search,
                        bool quote_substitution, const regex::RunBudget& budget,
                        const std::function<void(std::string_view)>& piece, regex::RunError* why) {
    RegExp component;
    if (!set_up_replace(component, pattern_text, case_sensitive, multiline, global_search,
                        quote_substitution, why)) {
        return false;
    }
    std::u16string subject = text::gbk_to_utf16(text::before_nul(source));
    Text().swap(source);  // decoded: not needed beside its UTF-16 form
    // The result in GBK through one buffer, handed over whenever it holds kPart bytes;
    // a long piece goes in parts that end between characters (never inside a surrogate
    // pair).
    constexpr std::size_t kPart = 32 * 1024;
    Text gbk;
    gbk.reserve(3 * kPart);
    const regex::RunError error = component.replace_pieces(
        std::move(subject), text::gbk_to_utf16(text::before_nul(replacement)), budget,
        [&](std::u16string_view units) {
            while (!units.empty()) {
                std::size_t n = std::min(units.size(), kPart);
                if (n < units.size() && units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF) {
                    --n;
                }
                text::append_utf16_as_gbk(gbk, units.substr(0, n));
                units.remove_prefix(n);
                if (gbk.size() >= kPart) {
                    piece(gbk);
                    gbk.clear();
                }
            }
        });
    if (error == regex::RunError::none && !gbk.empty()) {
        piece(gbk);
    }
    if (why) {
        *why = error;
    }
    return error == regex::RunError::none;
}

std::optional<std::pair<std::size_t, std::size_t>> RegexObject::match_place(
    std::int32_t match_index) const {
    if (match_index < 1 || match_index > count_) {
        return std::nullopt;
    }
    if (direct_) {
        // Byte offsets: the characters before them are those their bytes decode to.
        const std::size_t at = static_cast<std::size_t>(match_index - 1) * direct_stride_;
        const std::string_view source = direct_->text();
        const std::size_t start = text::gbk_to_utf16(source.substr(0, direct_offsets_[at])).size();
        const std::size_t length =
            text::gbk_to_utf16(
                source.substr(direct_offsets_[at], direct_offsets_[at + 1] - direct_offsets_[at]))
                .size();
        return std::pair{start, start + length};
    }
    const RegExpMatch match = matches_->item(static_cast<std::size_t>(match_index - 1));
    return std::pair{match.first_index(), match.first_index() + match.length()};
}

namespace {

// Byte offsets of a plain GBK text (every byte from 0x80 up leads a pair) to character
// counts, counting on from a place already known. Far places start from a checkpoint
// every kStep bytes instead, so that no lookup scans much.
class CharCounter {
public:
    struct Place {
        std::uint32_t at = 0;  // a byte offset at a character's start
        std::uint32_t chars = 0;
    };

    explicit CharCounter(std::string_view text) : text_(text) {}

    // The characters before `offset`, counted on from `from` when that is close before it.
    Place count(Place from, std::uint32_t offset) {
        if (offset < from.at || offset - from.at > kStep) {
            from = checkpoint(offset);
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
        while (from.at < offset) {
            // ASCII eight bytes at a time: each is a character.
            std::uint64_t word = 0;
            while (offset - from.at >= 8 &&
                   (std::memcpy(&word, bytes + from.at, 8), (word & 0x8080808080808080u) == 0)) {
                from.at += 8;
                from.chars += 8;
            }
            if (from.at < offset) {
                from.at += bytes[from.at] >= 0x80 ? 2 : 1;
                ++from.chars;
            }
        }
        return from;
    }

private:
    static constexpr std::uint32_t kStep = 4096;

    Place checkpoint(std::uint32_t offset) {
        if (checkpoints_.empty()) {
            // The first character start at or after each multiple of kStep.
            Place p;
            for (std::uint32_t mark = 0; mark <= text_.size(); mark += kStep) {
                p = count(p, mark);
                checkpoints_.push_back(p);
            }
        }
        return checkpoints_[offset / kStep];
    }

    std::string_view text_;
    std::vector<Place> checkpoints_;
};

}  // namespace

std::vector<std::uint32_t> RegexObject::places() const {
    const std::size_t stride = 2 * (static_cast<std::size_t>(groups_) + 1);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(count_) * stride, kNoPlace);
    if (direct_) {
        CharCounter counter(direct_->text());
        CharCounter::Place start;  // of the last match: they only go forward
        std::vector<std::pair<std::uint32_t, std::size_t>> rest;  // a match's other offsets
        for (std::size_t i = 0; i < static_cast<std::size_t>(count_); ++i) {
            const std::uint32_t* from = direct_offsets_ + i * direct_stride_;
            std::uint32_t* to = out.data() + i * stride;
            start = counter.count(start, from[0]);
            to[0] = start.chars;
            // The others in order, each counted on from the one before.
            rest.clear();
            for (std::size_t k = 1; k < stride; ++k) {
                if (from[k] != kUnsetOffset) {
                    rest.emplace_back(from[k], k);
                }
            }
            std::sort(rest.begin(), rest.end());
            CharCounter::Place at = start;
            for (const auto& [offset, k] : rest) {
                at = counter.count(at, offset);
                to[k] = at.chars;
            }
        }
        return out;
    }
    // The general engine counts in UTF-16 units, one per character of a GBK text.
    const char16_t* subject = matches_ ? matches_->subject().data() : nullptr;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count_); ++i) {
        const RegExpMatch match = matches_->item(i);
        std::uint32_t* to = out.data() + i * stride;
        to[0] = static_cast<std::uint32_t>(match.first_index());
        to[1] = static_cast<std::uint32_t>(match.first_index() + match.length());
        for (std::size_t k = 0; k + 1 < stride / 2; ++k) {
            if (match.sub_match_taken_part(k)) {
                const std::u16string_view group = match.sub_match(k);
                to[2 + 2 * k] = static_cast<std::uint32_t>(group.data() - subject);
                to[3 + 2 * k] = static_cast<std::uint32_t>(group.data() - subject + group.size());
            }
        }
    }
    return out;
}

std::optional<Span> RegexObject::byte_span(std::int32_t match_index, std::int32_t sub_index) const {
    if (match_index < 1 || match_index > count_ || sub_index < 0 || sub_index > groups_) {
        return std::nullopt;
    }
    const auto i = static_cast<std::size_t>(match_index - 1);
    if (direct_) {
        return direct_->span(i, static_cast<std::size_t>(sub_index));
    }
    const RegExpMatch match = matches_->item(i);
    const std::optional<Span> units =
        sub_index == 0 ? match.span() : match.sub_match_span(sub_index - 1);
    if (!units) {
        return std::nullopt;
    }
    ByteCounter counter{matches_->subject()};
    const std::uint32_t start = counter.at(units->offset);
    return Span{start, counter.at(units->offset + units->length) - start};
}

std::vector<Span> RegexObject::byte_spans() const {
    const std::size_t pairs = static_cast<std::size_t>(groups_) + 1;
    std::vector<Span> out(static_cast<std::size_t>(count_) * pairs, Span{kNoPlace, 0});
    if (direct_) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(count_); ++i) {
            for (std::size_t k = 0; k < pairs; ++k) {
                if (const auto span = direct_->span(i, k)) {
                    out[i * pairs + k] = *span;
                }
            }
        }
        return out;
    }
    // Matches go forward; a match's ends are counted in order from its start (a group in
    // a look-ahead that ends past the next match's start costs a count from the start).
    ByteCounter counter{count_ != 0 ? std::u16string_view(matches_->subject())
                                    : std::u16string_view()};
    std::vector<std::pair<std::uint32_t, std::size_t>> ends;  // unit offset, slot
    std::vector<std::uint32_t> bytes(2 * pairs);
    for (std::size_t i = 0; i < static_cast<std::size_t>(count_); ++i) {
        const RegExpMatch match = matches_->item(i);
        ends.clear();
        for (std::size_t k = 0; k < pairs; ++k) {
            const std::optional<Span> units = k == 0 ? match.span() : match.sub_match_span(k - 1);
            if (units) {
                ends.emplace_back(units->offset, 2 * k);
                ends.emplace_back(units->offset + units->length, 2 * k + 1);
            }
        }
        std::sort(ends.begin(), ends.end());
        std::fill(bytes.begin(), bytes.end(), kNoPlace);
        for (const auto& [offset, slot] : ends) {
            bytes[slot] = counter.at(offset);
        }
        for (std::size_t k = 0; k < pairs; ++k) {
            if (bytes[2 * k] != kNoPlace) {
                out[i * pairs + k] = Span{bytes[2 * k], bytes[2 * k + 1] - bytes[2 * k]};
            }
        }
    }
    return out;
}

void RegexObject::append_text(Text& out, std::int32_t match_index, std::int32_t sub_index) const {
    if (match_index < 1 || match_index > count_ || sub_index < 0 || sub_index > groups_) {
        return;
    }
    const auto i = static_cast<std::size_t>(match_index - 1);
    if (direct_) {
        const std::uint32_t* at = direct_offsets_ + i * direct_stride_ + 2 * sub_index;
        if (at[0] != kUnsetOffset) {
            out.append(direct_bytes_ + at[0], at[1] - at[0]);
        }
        return;
    }
    const RegExpMatch match = matches_->item(i);
    text::append_utf16_as_gbk(out, sub_index == 0 ? match.value() : match.sub_match(sub_index - 1));
}

Text RegexObject::general_match_text(std::int32_t match_index) const {
    return to_text(matches_->item(match_index - 1).value());
}

Text RegexObject::general_sub_match_text(std::int32_t match_index, std::int32_t sub_index) const {
    return to_text(matches_->item(match_index - 1).sub_match(sub_index - 1));
}

}  // namespace xlt::match

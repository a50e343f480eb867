/*
 * Searching, replacing, splitting and counting over GBK byte strings. Each scan steps one
 * character at a time with char_length, so a match is never taken at a second byte. find_aligned
 * is the scan that replace_all and split_text repeat, each resuming just past the previous hit.
 * file_text_size decides where raw file bytes stop being text, walking by its own, looser pairing
 * rule.
 */
#include "text/text.h"

namespace xlt::text {

std::size_t find_aligned(std::string_view text, std::string_view needle, std::size_t from) {
    if (needle.empty()) {
        return std::string_view::npos;
    }
    const unsigned char first = static_cast<unsigned char>(needle[0]);
    std::size_t pos = from;
    while (pos < text.size()) {
        // The first-byte test is a cheap filter before the full compare. compare clips its count
        // at the end of the text, so a needle that would run past the end compares unequal and
        // doesn't match.
        if (static_cast<unsigned char>(text[pos]) == first &&
            text.compare(pos, needle.size(), needle) == 0) {
            return pos;
        }
        pos += char_length(text, pos);
    }
    return std::string_view::npos;
}

Text replace_all(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) {
        return Text(text);
    }
    Text out;
    out.reserve(text.size());
    std::size_t copied = 0;
    // Each search resumes at the end of the last hit, so hits never overlap and the inserted `to`
    // is never searched. Replacing "ab" by "x" in "abab" finds 0, then 2, and gives "xx".
    for (std::size_t hit = find_aligned(text, from, 0); hit != std::string_view::npos;
         hit = find_aligned(text, from, copied)) {
        out.append(text.substr(copied, hit - copied));
        out.append(to);
        copied = hit + from.size();
    }
    out.append(text.substr(copied));
    return out;
}

std::vector<Text> split_text(std::string_view text, std::string_view separator) {
    std::vector<Text> pieces;
    if (text.empty()) {
        return pieces;
    }
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    std::size_t start = 0;
    // For "a,,b," split at ",", hits at 1, 2 and 4 give "a", "" and "b". start is then 5, the
    // text's size, so no trailing piece is added.
    for (std::size_t hit = find_aligned(text, separator, 0); hit != std::string_view::npos;
         hit = find_aligned(text, separator, start)) {
        pieces.emplace_back(text.substr(start, hit - start));
        start = hit + separator.size();
    }
    if (start < text.size()) {
        pieces.emplace_back(text.substr(start));
    }
    return pieces;
}

Text text_from_file_bytes(std::string_view bytes) {
    return Text(bytes.substr(0, file_text_size(bytes)));
}

std::size_t file_text_size(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes[pos]);
        // A NUL or 0x1A byte that begins a character ends the text there.
        if (c == 0x00 || c == 0x1A) {
            break;
        }
        if (c >= 0x80 && pos + 1 < bytes.size() && bytes[pos + 1] == '\0') {
            break;  // a lead byte whose second byte is the terminator goes with it
        }
        // Reading a file walks as the system's reader does: any byte of 0x80 or above
        // takes the next one with it, so an end mark right after it doesn't count.
        pos += (c >= 0x80 && pos + 1 < bytes.size()) ? 2 : 1;
    }
    // For the bytes A, 0x90, 0x1A, C, the 0x1A is taken with 0x90 and the size is 4. For A, 0x90,
    // NUL, B the walk stops before 0x90 and the size is 1.
    return pos;
}

std::string_view before_nul(std::string_view bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    // A lone lead byte at the very end counts as one character, since char_length gives 1 when no
    // byte follows.
    for (std::size_t pos = 0; pos < text.size(); pos += char_length(text, pos)) {
        ++count;
    }
    return count;
}

}  // namespace xlt::text

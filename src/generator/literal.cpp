#include "generator/literal.h"

namespace xlt::generator {
namespace {

// The characters that are special in an expression and take a backslash to stand for
// themselves; "." only where the literal must be exact.
bool needs_backslash(char c, LiteralStyle style) {
    switch (c) {
        case '\\':
        case '^':
        case '$':
        case '|':
        case '?':
        case '*':
        case '+':
        case '(':
        case ')':
        case '[':
        case ']':
        case '{':
        case '}':
            return true;
        case '.':
            return style == LiteralStyle::exact;
        default:
            return false;
    }
}

// The escape that keeps a control character on one line, or null.
const char* control_escape(char c) {
    switch (c) {
        case '\r':
            return "\\r";
        case '\n':
            return "\\n";
        case '\t':
            return "\\t";
        default:
            return nullptr;
    }
}

bool is_lone_lead_byte(std::string_view text, std::size_t pos, std::size_t length) {
    return length == 1 && text::is_lead_byte(static_cast<unsigned char>(text[pos]));
}

}  // namespace

void append_literal(Text& out, std::string_view text, LiteralStyle style) {
    out.reserve(out.size() + text.size() + 1);
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = text::char_length(text, pos);
        const char c = text[pos];
        if (is_lone_lead_byte(text, pos, length)) {
            // Written as it is, the byte would take the next byte of the expression as its
            // trail byte.
            out += kLoneLeadByte;
        } else if (length == 2) {
            out.append(text.substr(pos, 2));
        } else if (const char* escape =
                       style == LiteralStyle::exact ? control_escape(c) : nullptr) {
            out += escape;
        } else {
            if (needs_backslash(c, style)) {
                out += '\\';
            }
            out += c;
        }
        pos += length;
    }
}

void append_class_member(Text& out, std::string_view text) {
    const std::size_t length = text::char_length(text, 0);
    const char c = text[0];
    if (is_lone_lead_byte(text, 0, length)) {
        out += kLoneLeadByte;
        return;
    }
    if (length == 1 && std::string_view("\\]^-").find(c) != std::string_view::npos) {
        out += '\\';
    }
    if (length == 1 && c == '\r') {
        out += "\\r";
    } else if (length == 1 && c == '\n') {
        out += "\\n";
    } else {
        out.append(text.substr(0, length));
    }
}

}  // namespace xlt::generator

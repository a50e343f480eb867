#include "app/state_files.h"

#include <algorithm>

#include "app/side_commands.h"
#include "sys/files.h"
#include "sys/ini.h"
#include "text/codepage.h"

namespace xlt::app {
namespace {

namespace fs = std::filesystem;

const Text& targets_section() {
    static const Text name = text::utf8_to_gbk("超级列表框");
    return name;
}
const Text& targets_key() {
    static const Text name = text::utf8_to_gbk("待取文本");
    return name;
}
const Text& feedback_section() {
    static const Text name = text::utf8_to_gbk("网页");
    return name;
}
const Text& feedback_key() {
    static const Text name = text::utf8_to_gbk("体验反馈");
    return name;
}

// Start of the last occurrence of `needle` that begins at a character boundary.
std::size_t find_last_aligned(std::string_view text, std::string_view needle) {
    std::size_t last = std::string_view::npos;
    for (std::size_t pos = text::find_aligned(text, needle); pos != std::string_view::npos;
         pos = text::find_aligned(text, needle, pos + text::char_length(text, pos))) {
        last = pos;
    }
    return last;
}

Text read_text(const fs::path& file) {
    // Cut in place: a saved page is megabytes.
    ByteString bytes = sys::files::read_file(file).value_or(ByteString());
    bytes.resize(std::min(bytes.size(), bytes.find('\0')));
    return bytes;
}

int write_files(const fs::path& folder, std::string_view source, std::string_view sample,
                std::string_view expression, const std::vector<generator::TargetEntry>& targets) {
    int written = 0;
    written += sys::files::write_file_atomic(folder / kSourceFile, source);
    written += sys::files::write_file_atomic(folder / kSampleFile, sample);
    written += sys::files::write_file_atomic(folder / kExpressionFile, expression);
    // In quotes, so that blanks at the start of the first target survive the reading,
    // which removes blanks around a value and then one pair of quotes.
    const Text value = "\"" + encode_target_records(targets) + "\"";
    written +=
        sys::ini::write_value(folder / kTargetsFile, targets_section(), targets_key(), value);
    return written;
}

}  // namespace

Text encode_target_records(const std::vector<generator::TargetEntry>& rows) {
    Text out;
    for (const generator::TargetEntry& row : rows) {
        out += row.text;
        out += kFieldSeparator;
        out += row.attribute;
        out += ItemSeparator;
    }
    return out;
}

std::vector<generator::TargetEntry> decode_target_records(std::string_view records) {
    std::vector<generator::TargetEntry> rows;
    for (const Text& record : text::split_text(records, ItemSeparator)) {
        const std::size_t at = find_last_aligned(record, kFieldSeparator);
        if (at == std::string_view::npos) {
            rows.push_back({record, Text()});
        } else {
            rows.push_back({record.substr(0, at), record.substr(at + kFieldSeparator.size())});
        }
    }
    return rows;
}

SavedState read_state(const fs::path& folder) {
    SavedState state;
    state.source = read_text(folder / kSourceFile);
    state.sample = read_text(folder / kSampleFile);
    state.expression = read_text(folder / kExpressionFile);
    state.targets = decode_target_records(
        sys::ini::read_value(folder / kTargetsFile, targets_section(), targets_key(), ""));
    return state;
}

int write_state(const fs::path& folder, const SavedState& state) {
    return write_files(folder, state.source, state.sample, state.expression, state.targets);
}

int write_state(const fs::path& folder, const SharedState& state) {
    const auto view = [](const std::shared_ptr<const Text>& text) {
        return text ? std::string_view(*text) : std::string_view();
    };
    return write_files(folder, view(state.source), view(state.sample), view(state.expression),
                       state.targets);
}

bool write_feedback_address(const fs::path& folder) {
    return sys::ini::write_value(folder / kFeedbackFile, feedback_section(), feedback_key(),
                                 Text(kFeedbackAddress));
}

Text stored_feedback_address(const fs::path& folder) {
    return sys::ini::read_value(folder / kFeedbackFile, feedback_section(), feedback_key(),
                                kForumHome);
}

}  // namespace xlt::app

#include "app/state_files.h"

#include <algorithm>
#include <system_error>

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

// Cut in place: a saved page is megabytes.
Text cut_at_nul(ByteString bytes) {
    bytes.resize(std::min(bytes.size(), bytes.find('\0')));
    return bytes;
}

// In quotes, so that blanks at the start of the first target survive the reading,
// which removes blanks around a value and then one pair of quotes.
Text stored_value(std::string_view records) {
    return "\"" + Text(records) + "\"";
}

Text reason_text(sys::files::ReadError error) {
    switch (error) {
        case sys::files::ReadError::denied:
            return text::utf8_to_gbk("权限不足");
        case sys::files::ReadError::folder:
            return text::utf8_to_gbk("它是文件夹");
        default:
            return text::utf8_to_gbk("读取出错");
    }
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

const char* file_name(StateFile file) {
    switch (file) {
        case StateFile::source:
            return kSourceFile;
        case StateFile::sample:
            return kSampleFile;
        case StateFile::expression:
            return kExpressionFile;
        case StateFile::targets:
            break;
    }
    return kTargetsFile;
}

SavedState read_state(const fs::path& folder) {
    return read_state_checked(folder).state;
}

Text unrepresentable_because(std::string_view bytes) {
    if (bytes.find('\0') != std::string_view::npos) {
        return text::utf8_to_gbk("含有 NUL 字节");
    }
    if (!text::is_well_formed(bytes, text::kGbk)) {
        return text::utf8_to_gbk("含有不是 GBK 文本的字节");
    }
    // The boxes hold lines: a lone LF or CR comes back as CR LF.
    for (std::size_t pos = bytes.find_first_of("\r\n"); pos != std::string_view::npos;
         pos = bytes.find_first_of("\r\n", pos + 2)) {
        if (bytes[pos] != '\r' || pos + 1 == bytes.size() || bytes[pos + 1] != '\n') {
            return text::utf8_to_gbk("换行不是 CR LF");
        }
    }
    return Text();
}

CheckedState read_state_checked(const fs::path& folder) {
    CheckedState checked;
    for (StateFile file : kStateFiles) {
        FileFinding& finding = checked.files[index_of(file)];
        sys::files::FileContent content = sys::files::read_file_checked(folder / file_name(file));
        if (content.error == sys::files::ReadError::missing) {
            finding.missing = true;
            continue;
        }
        if (content.error != sys::files::ReadError::none) {
            finding.unreadable = content.error;
            continue;
        }
        if (file == StateFile::targets) {
            checked.state.targets = decode_target_records(
                sys::ini::find_value(content.bytes, targets_section(), targets_key())
                    .value_or(Text()));
            continue;
        }
        finding.unrepresentable = unrepresentable_because(content.bytes);
        Text text = cut_at_nul(std::move(content.bytes));
        if (file == StateFile::source) {
            checked.state.source = std::move(text);
        } else if (file == StateFile::sample) {
            checked.state.sample = std::move(text);
        } else {
            checked.state.expression = std::move(text);
        }
    }
    return checked;
}

std::vector<Text> finding_messages(const CheckedState& checked) {
    std::vector<Text> messages;
    for (StateFile file : kStateFiles) {
        const FileFinding& finding = checked.files[index_of(file)];
        const Text name = file_name(file);
        if (finding.unreadable) {
            messages.push_back(text::utf8_to_gbk("无法读取 ") + name + text::utf8_to_gbk("（") +
                               reason_text(*finding.unreadable) +
                               text::utf8_to_gbk("），本次不会覆盖它"));
        } else if (!finding.unrepresentable.empty()) {
            messages.push_back(name + text::utf8_to_gbk("（") + finding.unrepresentable +
                               text::utf8_to_gbk("）无法原样显示，不修改这段内容就不会覆盖它"));
        }
    }
    return messages;
}

bool write_state_file(const fs::path& folder, StateFile file, std::string_view content,
                      std::error_code& error) {
    const fs::path path = folder / file_name(file);
    if (file != StateFile::targets) {
        return sys::files::write_file_atomic(path, content, error);
    }
    sys::files::FileContent old = sys::files::read_file_checked(path);
    if (old.error != sys::files::ReadError::none && old.error != sys::files::ReadError::missing) {
        // Its other lines could not be kept.
        error = std::make_error_code(old.error == sys::files::ReadError::denied
                                         ? std::errc::permission_denied
                                         : std::errc::io_error);
        return false;
    }
    const Text updated =
        sys::ini::with_value(old.bytes, targets_section(), targets_key(), stored_value(content));
    return sys::files::write_file_atomic(path, updated, error);
}

int write_state(const fs::path& folder, const SavedState& state) {
    SharedState shared;
    shared.source = std::make_shared<const Text>(state.source);
    shared.sample = std::make_shared<const Text>(state.sample);
    shared.expression = std::make_shared<const Text>(state.expression);
    shared.targets = state.targets;
    return write_state(folder, shared);
}

int write_state(const fs::path& folder, const SharedState& state) {
    const auto view = [](const std::shared_ptr<const Text>& text) {
        return text ? std::string_view(*text) : std::string_view();
    };
    const Text records = encode_target_records(state.targets);
    int written = 0;
    std::error_code ignored;
    written += write_state_file(folder, StateFile::source, view(state.source), ignored);
    written += write_state_file(folder, StateFile::sample, view(state.sample), ignored);
    written += write_state_file(folder, StateFile::expression, view(state.expression), ignored);
    written += write_state_file(folder, StateFile::targets, records, ignored);
    return written;
}

Leftovers find_leftovers(const fs::path& folder) {
    Leftovers found;
    for (const char* name :
         {kExpressionFile, kSampleFile, kTargetsFile, kSourceFile, kFeedbackFile}) {
        const fs::path file = folder / name;
        const auto temps = sys::files::leftover_temporaries(file);
        std::error_code ec;
        const auto state_time = fs::last_write_time(file, ec);
        const bool state_missing = static_cast<bool>(ec);
        // The newest one newer than what the file holds, unless it is known to be cut
        // short. The feedback address is written anew at every start and never offered.
        for (auto it = temps.rbegin(); name != kFeedbackFile && it != temps.rend(); ++it) {
            if (!state_missing && it->written <= state_time) {
                break;
            }
            // An older version's empty one is a write killed before its first byte.
            if (it->complete || (!it->sized && fs::file_size(it->path, ec) > 0 && !ec)) {
                found.recoverable.push_back(*it);
                break;
            }
        }
        for (const auto& temp : temps) {
            found.all.push_back(temp.path);
        }
    }
    return found;
}

void settle_leftovers(const Leftovers& leftovers, bool recover) {
    for (const fs::path& temp : leftovers.all) {
        std::error_code ec;
        const auto taken =
            std::find_if(leftovers.recoverable.begin(), leftovers.recoverable.end(),
                         [&](const sys::files::LeftoverTemporary& t) { return t.path == temp; });
        if (recover && taken != leftovers.recoverable.end()) {
            // The name before ".tmp-": the state file it was written for.
            const std::string name = sys::files::path_to_utf8(temp.filename());
            const fs::path state = temp.parent_path() /
                                   sys::files::path_from_utf8(name.substr(0, name.rfind(".tmp-")));
            if (!taken->complete && fs::exists(state, ec)) {
                // It may be cut short: what it replaces is kept.
                fs::copy_file(state, fs::path(state).concat(".bak"),
                              fs::copy_options::overwrite_existing, ec);
            }
            if (!ec) {
                fs::rename(temp, state, ec);
            }
            if (!ec) {
                continue;
            }
        }
        fs::remove(temp, ec);
    }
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

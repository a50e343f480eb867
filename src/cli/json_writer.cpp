#include "cli/json_writer.h"

#include <nlohmann/json.hpp>

namespace xlt::cli {

const std::array<std::string, 256>& JsonWriter::escape_table() {
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> escapes;
        for (int byte = 0; byte < 0x80; ++byte) {
            const std::string alone(1, static_cast<char>(byte));
            const std::string quoted = nlohmann::json(alone).dump();
            const std::string written = quoted.substr(1, quoted.size() - 2);
            if (written != alone) {
                escapes[static_cast<std::size_t>(byte)] = written;
            }
        }
        return escapes;
    }();
    return table;
}

}  // namespace xlt::cli

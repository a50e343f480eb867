#include "platform/ui/text_places.h"

#include <QTextDocument>

namespace xlt::ui {
namespace {

// Each line break before a block is two characters of the text and one of the document.
std::size_t text_start(const QTextBlock& block) {
    return static_cast<std::size_t>(block.position()) +
           static_cast<std::size_t>(block.blockNumber());
}

}  // namespace

TextPlaces::TextPlaces(const QTextDocument* document) : document_(document) {}

QTextBlock TextPlaces::block_for(std::size_t offset) {
    if (last_.isValid() && text_start(last_) <= offset) {
        QTextBlock block = last_;
        for (int step = 0; step < 8; ++step) {
            const QTextBlock next = block.next();
            if (!next.isValid() || text_start(next) > offset) {
                return block;
            }
            block = next;
        }
    }
    // The last block that starts at or before `offset`.
    int low = 0;
    int high = document_->blockCount() - 1;
    while (low < high) {
        const int middle = low + (high - low + 1) / 2;
        if (text_start(document_->findBlockByNumber(middle)) <= offset) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return document_->findBlockByNumber(low);
}

int TextPlaces::document_position(std::size_t offset, bool end) {
    last_ = block_for(offset);
    const std::size_t local = offset - text_start(last_);
    const auto chars = static_cast<std::size_t>(last_.length() - 1);  // without its break
    if (local <= chars) {
        return last_.position() + static_cast<int>(local);
    }
    const bool has_break = last_.next().isValid();
    return last_.position() + static_cast<int>(chars) + (end && has_break ? 1 : 0);
}

std::size_t TextPlaces::text_offset(int position) const {
    const QTextBlock block = document_->findBlock(position);
    return static_cast<std::size_t>(position) + static_cast<std::size_t>(block.blockNumber());
}

}  // namespace xlt::ui

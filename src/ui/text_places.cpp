#include "ui/text_places.h"

#include <QPlainTextEdit>
#include <QTextCursor>

#include <QTextDocument>
#include <algorithm>

#include "ui/line_pieces.h"

namespace xlt::ui {
TextPlaces::TextPlaces(const QTextDocument* document) : document_(document) {
    if (has_pieces(document)) {
        for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
            if (continues_line(block)) {
                pieces_.push_back(block.blockNumber());
            }
        }
    }
}

// Before a block, each line break is two characters of the text and one of the
// document; each break between pieces is none of the text and one of the document.
std::size_t TextPlaces::text_start(const QTextBlock& block) const {
    const int number = block.blockNumber();
    const auto pieces = static_cast<std::size_t>(
        std::upper_bound(pieces_.begin(), pieces_.end(), number) - pieces_.begin());
    return static_cast<std::size_t>(block.position()) + static_cast<std::size_t>(number) -
           2 * pieces;
}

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
    return text_start(block) + static_cast<std::size_t>(position - block.position());
}

int character_under(const QPlainTextEdit& edit, const QPoint& point) {
    const QTextCursor cursor = edit.cursorForPosition(point);
    int position = cursor.position();
    if (position > 0 && point.x() < edit.cursorRect(cursor).x()) {
        --position;
    }
    return position;
}

}  // namespace xlt::ui

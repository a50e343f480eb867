// Places in a multi-line box's document counted in characters of the box's text(): the
// document holds one character (its line break) where the text has CR LF, and one
// where a long line goes on in its next piece (see line_pieces.h) and the text has
// none. Lookups near the last one are a step or two; others search the blocks, never
// the characters. Made for one state of the document: make another after an edit.
#pragma once

#include <QTextBlock>
#include <cstddef>
#include <vector>

class QTextDocument;
class QPlainTextEdit;
class QPoint;

namespace xlt::ui {

class TextPlaces {
public:
    explicit TextPlaces(const QTextDocument* document);

    // The document position of character `offset` of the text; past the end, the end.
    // A place between CR and LF is the line break's start as a start (`end` false) and
    // its end as an end.
    int document_position(std::size_t offset, bool end = false);
    // The character of the text at document position `position`.
    std::size_t text_offset(int position) const;

private:
    QTextBlock block_for(std::size_t offset);
    std::size_t text_start(const QTextBlock& block) const;

    const QTextDocument* document_;
    std::vector<int> pieces_;  // the numbers of the blocks that go on with a line
    QTextBlock last_;          // where the last lookup ended
};

// The document position of the character under `point` (in the box's viewport): the
// cursor lands between characters, and the character is on its left when the point is
// left of it.
int character_under(const QPlainTextEdit& edit, const QPoint& point);

}  // namespace xlt::ui

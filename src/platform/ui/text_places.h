// Places in a multi-line box's document counted in characters of the box's text(): the
// document holds one character (its line break) where the text has CR LF. Lookups
// near the last one are a step or two; others search the blocks, never the characters.
#pragma once

#include <QTextBlock>
#include <cstddef>

class QTextDocument;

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

    const QTextDocument* document_;
    QTextBlock last_;  // where the last lookup ended
};

}  // namespace xlt::ui

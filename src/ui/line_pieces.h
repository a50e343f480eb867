// Long lines in multi-line boxes. The toolkit lays a whole block (a line) out again on
// every change to it and on every resize, and a line of megabytes (a minified page)
// then takes seconds each time. So a line longer than kLongLine characters is held as
// pieces of kPiece characters, each a block of its own whose format marks it as
// continuing the line before it. Everything that reads or writes a box's text goes
// through these functions and sees whole lines; the marks live in the block formats,
// which undo and redo restore with the text.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QTextBlock>
#include <functional>

class QTextDocument;
class QTextCursor;

namespace xlt::ui {

inline constexpr int kLongLine = 4096;
inline constexpr int kPiece = 1024;

// True for a block that goes on with the line of the block before it.
bool continues_line(const QTextBlock& block);
// Whether the document may hold such blocks (false: every block is a line).
bool has_pieces(const QTextDocument* document);

// Fills an empty document with the text (line breaks LF), without undo history, a slice
// of lines at a time, asking `go_on` before each; false (the document partly filled) when
// it said no.
bool fill_plain_text(QTextDocument* document, const QString& text,
                     const std::function<bool()>& go_on);
// Inserts text at the cursor (replacing its selection) as one undoable edit; CR LF, CR
// and LF start new lines.
void insert_plain_text(QTextCursor& cursor, const QString& text);
// The document's text with LF line breaks, or the part [from, to) of it.
QString plain_text(const QTextDocument* document);
QString plain_text(const QTextDocument* document, int from, int to);

// The text control of multi-line boxes: copying, pasting, Enter, Backspace and Delete
// treat a piece's start as no place of its own.
class PiecesEdit : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    // Replaces the whole text, as setPlainText does.
    void set_text(const QString& text);

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace xlt::ui

#include "ui/line_pieces.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QSignalBlocker>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariant>
#include <algorithm>
#include <vector>

namespace xlt::ui {
namespace {

constexpr int kContinuesLine = QTextFormat::UserProperty + 1;
constexpr const char* kHasPieces = "xlt_has_pieces";

QTextBlockFormat line_format(bool continues) {
    QTextBlockFormat format;
    if (continues) {
        format.setProperty(kContinuesLine, true);
    }
    return format;
}

bool is_break(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator;
}

// Where the pieces of the line [start, end) of `text` begin, after the first.
void piece_starts(const QString& text, qsizetype start, qsizetype end,
                  std::vector<qsizetype>& out) {
    if (end - start <= kLongLine) {
        return;
    }
    for (qsizetype at = start + kPiece; at < end; at += kPiece) {
        if (text[at].isLowSurrogate()) {
            ++at;  // a pair stays in one piece
        }
        if (at < end) {
            out.push_back(at);
        }
    }
}

// As the document gives its text: separators of lines and paragraphs as LF, a
// no-break space as a space.
void append_block_text(QString& out, const QString& block) {
    const qsizetype from = out.size();
    out += block;
    for (qsizetype i = from; i < out.size(); ++i) {
        const char16_t u = out[i].unicode();
        if (u == QChar::LineSeparator || u == QChar::ParagraphSeparator || u == 0xFDD0 ||
            u == 0xFDD1) {
            out[i] = QLatin1Char('\n');
        } else if (u == QChar::Nbsp) {
            out[i] = QLatin1Char(' ');
        }
    }
}

}  // namespace

bool continues_line(const QTextBlock& block) {
    return block.blockFormat().boolProperty(kContinuesLine);
}

bool has_pieces(const QTextDocument* document) {
    return document->property(kHasPieces).toBool();
}

namespace {

// `text` with a paragraph break at each piece start, and the numbers of the blocks
// that then continue a line.
QString cut_into_pieces(const QString& text, std::vector<int>& continuing) {
    std::vector<qsizetype> starts;
    int block = 0;  // the block the line being read starts, or goes on, in
    qsizetype line_start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !is_break(text[i])) {
            continue;
        }
        const std::size_t before = starts.size();
        piece_starts(text, line_start, i, starts);
        for (std::size_t k = before; k < starts.size(); ++k) {
            continuing.push_back(++block);
        }
        if (i < text.size() && text[i] == QLatin1Char('\r') && i + 1 < text.size() &&
            text[i + 1] == QLatin1Char('\n')) {
            ++i;
        }
        ++block;
        line_start = i + 1;
    }
    if (starts.empty()) {
        return text;
    }
    QString out;
    out.reserve(text.size() + static_cast<qsizetype>(starts.size()));
    qsizetype from = 0;
    for (const qsizetype at : starts) {
        out.append(QStringView(text).mid(from, at - from));
        out.append(QChar::ParagraphSeparator);
        from = at;
    }
    out.append(QStringView(text).mid(from));
    return out;
}

void mark_continuing(QTextDocument* document, const std::vector<int>& continuing) {
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    {
        // Formats only: nothing of the text changes.
        const QSignalBlocker quiet(document);
        for (const int number : continuing) {
            QTextCursor(document->findBlockByNumber(number)).setBlockFormat(line_format(true));
        }
    }
    document->setUndoRedoEnabled(undo);
}

}  // namespace

bool fill_plain_text(QTextDocument* document, const QString& text,
                     const std::function<bool()>& go_on) {
    constexpr qsizetype kSlice = 1 << 18;
    std::vector<int> continuing;
    const QString cut = cut_into_pieces(text, continuing);
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    bool whole = true;
    for (qsizetype from = 0; from < cut.size();) {
        if (!go_on()) {
            whole = false;
            break;
        }
        // A slice ends after a line break: a CR LF or a surrogate pair is never cut.
        qsizetype to = std::min(from + kSlice, cut.size());
        while (to < cut.size() && !is_break(cut[to - 1])) {
            ++to;
        }
        while (to < cut.size() && cut[to - 1] == QLatin1Char('\r') &&
               cut[to] == QLatin1Char('\n')) {
            ++to;
        }
        cursor.insertText(cut.mid(from, to - from));
        from = to;
    }
    document->setUndoRedoEnabled(undo);
    if (!whole) {
        return false;
    }
    document->setProperty(kHasPieces, !continuing.empty());
    mark_continuing(document, continuing);
    return true;
}

void PiecesEdit::set_text(const QString& text) {
    std::vector<int> continuing;
    const QString cut = cut_into_pieces(text, continuing);
    setPlainText(cut);
    document()->setProperty(kHasPieces, !continuing.empty());
    mark_continuing(document(), continuing);
}

void insert_plain_text(QTextCursor& cursor, const QString& text) {
    QTextDocument* document = cursor.document();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    // A line break starts a line of its own, never a continuation, whatever the block
    // the cursor is in.
    qsizetype line_start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !is_break(text[i])) {
            continue;
        }
        std::vector<qsizetype> starts;
        piece_starts(text, line_start, i, starts);
        qsizetype from = line_start;
        for (const qsizetype at : starts) {
            cursor.insertText(text.mid(from, at - from));
            cursor.insertBlock(line_format(true));
            document->setProperty(kHasPieces, true);
            from = at;
        }
        cursor.insertText(text.mid(from, i - from));
        if (i == text.size()) {
            break;
        }
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() &&
            text[i + 1] == QLatin1Char('\n')) {
            ++i;
        }
        cursor.insertBlock(line_format(false));
        line_start = i + 1;
    }
    cursor.endEditBlock();
}

QString plain_text(const QTextDocument* document) {
    if (!has_pieces(document)) {
        return document->toPlainText();
    }
    return plain_text(document, 0, document->characterCount() - 1);
}

QString plain_text(const QTextDocument* document, int from, int to) {
    QString out;
    // A block that starts at `to` still gives the line break before it.
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        if (block.position() > from && !continues_line(block)) {
            out += QLatin1Char('\n');
        }
        const int start = std::max(from - block.position(), 0);
        const int end = std::min(to - block.position(), block.length() - 1);
        if (end > start) {
            append_block_text(out, block.text().mid(start, end - start));
        }
    }
    return out;
}

QMimeData* PiecesEdit::createMimeDataFromSelection() const {
    if (!has_pieces(document())) {
        return QPlainTextEdit::createMimeDataFromSelection();
    }
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(plain_text(document(), cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void PiecesEdit::insertFromMimeData(const QMimeData* source) {
    if (isReadOnly() || source == nullptr || !source->hasText()) {
        return;
    }
    QTextCursor cursor = textCursor();
    insert_plain_text(cursor, source->text());
    setTextCursor(cursor);
    ensureCursorVisible();
}

void PiecesEdit::keyPressEvent(QKeyEvent* event) {
    QTextCursor cursor = textCursor();
    const bool plain_key = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (isReadOnly() || !plain_key || !has_pieces(document())) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    const bool at_piece_start =
        !cursor.hasSelection() && cursor.atBlockStart() && continues_line(cursor.block());
    const bool before_piece =
        !cursor.hasSelection() && cursor.atBlockEnd() && continues_line(cursor.block().next());
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The new block would take the format of the one it is cut from.
        cursor.insertBlock(line_format(false));
    } else if (event->key() == Qt::Key_Backspace && at_piece_start) {
        // The character before a piece's start is the one before its break.
        while (cursor.atBlockStart() && continues_line(cursor.block())) {
            cursor.movePosition(QTextCursor::PreviousCharacter);
        }
        cursor.deletePreviousChar();
    } else if (event->key() == Qt::Key_Delete && before_piece) {
        while (cursor.atBlockEnd() && continues_line(cursor.block().next())) {
            cursor.movePosition(QTextCursor::NextCharacter);
        }
        cursor.deleteChar();
    } else {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    setTextCursor(cursor);
    ensureCursorVisible();
    event->accept();
}

}  // namespace xlt::ui

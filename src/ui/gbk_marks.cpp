#include "ui/gbk_marks.h"

#include <QColor>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>
#include <cstdint>

#include "ui/controls.h"
#include "ui/qt_text.h"
#include "ui/selection_layers.h"
#include "ui/text_places.h"

namespace xlt::ui {
namespace {

QColor mark_colour() {
    return {228, 212, 255};
}
QColor underline_colour() {
    return {128, 64, 200};
}

QString character(char32_t code_point) {
    return QString::fromUcs4(&code_point, 1);
}

}  // namespace

class GbkMarks::Painter : public QObject {
public:
    Painter(QPlainTextEdit* edit, std::function<Text(std::size_t)> more)
        : edit_(edit), more_(std::move(more)) {
        const auto refresh = [this] { this->refresh(); };
        connect(edit_->verticalScrollBar(), &QScrollBar::valueChanged, this, refresh);
        connect(edit_, &QPlainTextEdit::textChanged, this, refresh);
        connect(edit_, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
            if (!refreshing_ && (dy != 0 || rect.width() >= edit_->viewport()->width())) {
                this->refresh();
            }
        });
        edit_->viewport()->installEventFilter(this);
        follow_document();
    }

    void set_replaced(const std::vector<text::NotInGbk>& replaced) {
        follow_document();
        replaced_.clear();
        replaced_.reserve(replaced.size());
        TextPlaces places(edit_->document());
        for (const text::NotInGbk& c : replaced) {
            replaced_.push_back({static_cast<std::size_t>(places.document_position(c.character)),
                                 c.code_point, true});
        }
        refresh();
    }

    const std::vector<Mark>& marks() const { return marks_; }

    std::string note_at(std::size_t position) const {
        const QTextDocument* document = edit_->document();
        const int at = static_cast<int>(position);
        QChar first = document->characterAt(at);
        if (first.isLowSurrogate() && at > 0 && document->characterAt(at - 1).isHighSurrogate()) {
            return note_at(position - 1);
        }
        std::u16string units(1, first.unicode());
        if (first.isHighSurrogate() && document->characterAt(at + 1).isLowSurrogate()) {
            units += document->characterAt(at + 1).unicode();
        }
        // The document's own line breaks are no characters of the text.
        const std::vector<text::NotInGbk> lacking = first == QChar::ParagraphSeparator
                                                        ? std::vector<text::NotInGbk>()
                                                        : text::chars_not_in_gbk(units);
        QString note;
        if (!lacking.empty()) {
            const char32_t code_point = lacking.front().code_point;
            note = QStringLiteral("「%1」不在 GBK 字符集中，程序中会变成 ?")
                       .arg(character(code_point));
        } else if (const Mark* mark = replaced_at(position)) {
            note = QStringLiteral("「%1」不在 GBK 字符集中，已换成 ?")
                       .arg(character(mark->code_point));
        }
        return note.toStdString();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip || watched != edit_->viewport()) {
            return false;
        }
        const auto* help = static_cast<QHelpEvent*>(event);
        const int position = character_under(*edit_, help->pos());
        const std::string note = note_at(static_cast<std::size_t>(position));
        if (note.empty()) {
            return false;
        }
        QString tip = QString::fromStdString(note);
        if (more_) {
            const Text more = more_(text_offset(position));
            if (!more.empty()) {
                tip += QLatin1Char('\n') + to_qstring(more);
            }
        }
        QToolTip::showText(help->globalPos(), tip, edit_->viewport());
        return true;
    }

private:
    // Character `position` of the document as a character of the box's text: CR LF counts
    // two, a surrogate pair one.
    std::size_t text_offset(int position) const {
        const QString plain = edit_->toPlainText();
        std::size_t offset = 0;
        for (int i = 0; i < position && i < plain.size(); ++i) {
            const bool pair_end =
                plain[i].isLowSurrogate() && i > 0 && plain[i - 1].isHighSurrogate();
            offset += plain[i] == QChar('\n') ? 2 : pair_end ? 0 : 1;
        }
        return offset;
    }

    const Mark* replaced_at(std::size_t position) const {
        const auto it =
            std::lower_bound(replaced_.begin(), replaced_.end(), position,
                             [](const Mark& mark, std::size_t p) { return mark.position < p; });
        return it != replaced_.end() && it->position == position ? &*it : nullptr;
    }

    // Replaced marks follow the edits of their document; a new document has none.
    void follow_document() {
        QTextDocument* document = edit_->document();
        if (document == document_) {
            return;
        }
        if (document_) {
            disconnect(document_, nullptr, this, nullptr);
        }
        document_ = document;
        replaced_.clear();
        ++edits_;
        connect(document, &QTextDocument::contentsChange, this,
                [this](int position, int removed, int added) { edited(position, removed, added); });
    }

    void edited(int position, int removed, int added) {
        ++edits_;
        if (replaced_.empty()) {
            return;
        }
        const auto start = static_cast<std::size_t>(position);
        const std::size_t end = start + static_cast<std::size_t>(removed);
        std::vector<Mark> kept;
        kept.reserve(replaced_.size());
        for (Mark mark : replaced_) {
            if (mark.position >= end) {
                mark.position = mark.position + static_cast<std::size_t>(added) - (end - start);
            } else if (mark.position >= start) {
                continue;  // its "?" was edited
            }
            kept.push_back(mark);
        }
        replaced_ = std::move(kept);
    }

    void refresh() {
        follow_document();
        const QTextDocument* document = edit_->document();
        const QRect area = edit_->viewport()->rect();
        const int first = edit_->cursorForPosition(area.topLeft()).position();
        const int last = edit_->cursorForPosition(area.bottomRight()).position();
        const QTextBlock from = document->findBlock(first);
        QTextBlock to = document->findBlock(last);
        std::vector<Mark> marks;
        for (QTextBlock block = from; block.isValid(); block = block.next()) {
            const QString line = block.text();
            const std::u16string_view units(reinterpret_cast<const char16_t*>(line.utf16()),
                                            static_cast<std::size_t>(line.size()));
            for (const text::NotInGbk& c : text::chars_not_in_gbk(units)) {
                marks.push_back(
                    {static_cast<std::size_t>(block.position()) + c.offset, c.code_point, false});
            }
            if (block == to) {
                break;
            }
        }
        const std::size_t low = static_cast<std::size_t>(from.position());
        const std::size_t high = static_cast<std::size_t>(to.position() + to.length());
        for (auto it = std::lower_bound(replaced_.begin(), replaced_.end(), low,
                                        [](const Mark&m, std::size_t p) { return m.position < p; });
             it != replaced_.end() && it->position < high; ++it) {
            marks.push_back(*it);
        }
        std::sort(marks.begin(), marks.end(),
                  [](const Mark& a, const Mark& b) { return a.position < b.position; });
        // The selections' cursors stretch over text typed at their end: made again after
        // every edit, even when the marks stay.
        if (marks == marks_ && edits_ == edits_shown_) {
            return;
        }
        marks_ = std::move(marks);
        edits_shown_ = edits_;
        QList<QTextEdit::ExtraSelection> selections;
        for (const Mark& mark : marks_) {
            QTextEdit::ExtraSelection shade;
            shade.cursor = QTextCursor(edit_->document());
            shade.cursor.setPosition(static_cast<int>(mark.position));
            shade.cursor.setPosition(static_cast<int>(mark.position) +
                                         (mark.code_point > 0xFFFF && !mark.replaced ? 2 : 1),
                                     QTextCursor::KeepAnchor);
            shade.format.setBackground(mark_colour());
            shade.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            shade.format.setUnderlineColor(underline_colour());
            selections.append(shade);
        }
        refreshing_ = true;
        set_selection_layer(edit_, SelectionLayer::lacking, selections);
        refreshing_ = false;
    }

    QPlainTextEdit* edit_;
    std::function<Text(std::size_t)> more_;
    QPointer<QTextDocument> document_;
    std::vector<Mark> replaced_;     // in order of position
    std::vector<Mark> marks_;        // on screen
    std::uint64_t edits_ = 0;        // changes of the document's content so far
    std::uint64_t edits_shown_ = 0;  // what the selections were made after
    bool refreshing_ = false;
};

GbkMarks::GbkMarks(EditBox& box, std::function<Text(std::size_t offset)> more)
    : painter_(std::make_unique<Painter>(qobject_cast<QPlainTextEdit*>(box.widget()),
                                         std::move(more))) {}

GbkMarks::~GbkMarks() = default;

void GbkMarks::set_replaced(const std::vector<text::NotInGbk>& replaced) {
    painter_->set_replaced(replaced);
}

std::vector<GbkMarks::Mark> GbkMarks::marked() const {
    return painter_->marks();
}

std::string GbkMarks::note_at(std::size_t position) const {
    return painter_->note_at(position);
}

}  // namespace xlt::ui

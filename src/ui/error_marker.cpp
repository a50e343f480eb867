#include "ui/error_marker.h"

#include <QColor>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolTip>

#include "ui/controls.h"
#include "ui/qt_text.h"
#include "ui/selection_layers.h"
#include "ui/text_places.h"

namespace xlt::ui {
namespace {

QPlainTextEdit* edit_of(EditBox& box) {
    return qobject_cast<QPlainTextEdit*>(box.widget());
}

// The document holds one character where the text has CR LF: the document position
// of character `offset` of the text.
int document_position(const QString& plain, std::size_t offset) {
    qsizetype position = 0;
    for (std::size_t chars = 0; position < plain.size() && chars < offset; ++position) {
        chars += plain[position] == QChar('\n') ? 2 : 1;
    }
    return static_cast<int>(position);
}

}  // namespace

void select_characters(EditBox& box, std::size_t start, std::size_t end) {
    QPlainTextEdit* edit = edit_of(box);
    if (!edit) {
        return;
    }
    // Found through the blocks: a page of megabytes is not copied for it.
    TextPlaces places(edit->document());
    QTextCursor cursor(edit->document());
    cursor.setPosition(places.document_position(start));
    cursor.setPosition(places.document_position(end, true), QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    edit->ensureCursorVisible();
    edit->setFocus();
}

ErrorMarker::ErrorMarker(EditBox& box, std::function<void()> on_pause, int pause_ms)
    : box_(box), timer_(std::make_unique<QTimer>()) {
    timer_->setSingleShot(true);
    timer_->setInterval(pause_ms);
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), std::move(on_pause));
    if (QPlainTextEdit* edit = edit_of(box_)) {
        QObject::connect(edit, &QPlainTextEdit::textChanged, timer_.get(),
                         [timer = timer_.get()] { timer->start(); });
    }
}

ErrorMarker::~ErrorMarker() = default;

void ErrorMarker::mark(std::size_t offset, std::string_view message) {
    QPlainTextEdit* edit = edit_of(box_);
    if (!edit) {
        return;
    }
    const QString plain = edit->toPlainText();
    qsizetype position = document_position(plain, offset);
    if (position >= plain.size()) {
        position = plain.size() - 1;
    }
    QList<QTextEdit::ExtraSelection> selections;
    if (position >= 0) {
        QTextEdit::ExtraSelection underline;
        underline.cursor = QTextCursor(edit->document());
        underline.cursor.setPosition(static_cast<int>(position));
        underline.cursor.setPosition(static_cast<int>(position) + 1, QTextCursor::KeepAnchor);
        underline.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        underline.format.setUnderlineColor(Qt::red);
        // Small fonts put the wave below the line, where it is clipped: a pale red ground
        // keeps the place visible.
        underline.format.setBackground(QColor(255, 215, 215));
        selections.append(underline);
    }
    set_selection_layer(edit, SelectionLayer::error, selections);
    edit->setToolTip(to_qstring(message));
    marked_ = true;
}

void ErrorMarker::clear() {
    if (!marked_) {
        return;
    }
    if (QPlainTextEdit* edit = edit_of(box_)) {
        set_selection_layer(edit, SelectionLayer::error, {});
        edit->setToolTip({});
    }
    marked_ = false;
}

class HoverTips::Filter : public QObject {
public:
    Filter(QPlainTextEdit* edit, std::function<Text(std::size_t)> tip)
        : edit_(edit), tip_(std::move(tip)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip || watched != edit_->viewport()) {
            return false;
        }
        const auto* help = static_cast<QHelpEvent*>(event);
        const int position = character_under(*edit_, help->pos());
        const QString plain = edit_->toPlainText();
        if (position >= plain.size()) {
            return false;
        }
        std::size_t offset = 0;  // in characters of the text, CR LF counting two
        for (int i = 0; i < position; ++i) {
            // A surrogate pair is one "?" of the text.
            const bool pair_end =
                plain[i].isLowSurrogate() && i > 0 && plain[i - 1].isHighSurrogate();
            offset += plain[i] == QChar('\n') ? 2 : pair_end ? 0 : 1;
        }
        const Text tip = tip_(offset);
        if (tip.empty()) {
            return false;
        }
        QToolTip::showText(help->globalPos(), to_qstring(tip), edit_->viewport());
        return true;
    }

private:
    QPlainTextEdit* edit_;
    std::function<Text(std::size_t)> tip_;
};

HoverTips::HoverTips(EditBox& box, std::function<Text(std::size_t offset)> tip) {
    if (QPlainTextEdit* edit = edit_of(box)) {
        filter_ = std::make_unique<Filter>(edit, std::move(tip));
        edit->viewport()->installEventFilter(filter_.get());
    }
}

HoverTips::~HoverTips() = default;

}  // namespace xlt::ui

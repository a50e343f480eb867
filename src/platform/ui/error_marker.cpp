#include "platform/ui/error_marker.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include "platform/ui/controls.h"
#include "platform/ui/qt_text.h"

namespace xlt::ui {
namespace {

QPlainTextEdit* edit_of(EditBox& box) {
    return qobject_cast<QPlainTextEdit*>(box.widget());
}

}  // namespace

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
    // The document holds one character where the text has CR LF.
    const QString plain = edit->toPlainText();
    qsizetype position = 0;
    for (std::size_t chars = 0; position < plain.size() && chars < offset; ++position) {
        chars += plain[position] == QChar('\n') ? 2 : 1;
    }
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
        selections.append(underline);
    }
    edit->setExtraSelections(selections);
    edit->setToolTip(to_qstring(message));
    marked_ = true;
}

void ErrorMarker::clear() {
    if (!marked_) {
        return;
    }
    if (QPlainTextEdit* edit = edit_of(box_)) {
        edit->setExtraSelections({});
        edit->setToolTip({});
    }
    marked_ = false;
}

}  // namespace xlt::ui

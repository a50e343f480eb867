// Texts laid out for a multi-line box on another thread, and the box taking one over.
// What the GUI thread has left to do is one pass over the blocks in the toolkit's
// setDocument; everything else that walks every block (a font or an option set on the
// document, each line's layout object made, the old document deleted) happens on the
// preparing thread or in an event-loop round of its own.
#include <QCoreApplication>
#include <QFont>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <functional>

#include "ui/controls.h"
#include "ui/line_pieces.h"
#include "ui/qt_text.h"

namespace xlt::ui {

struct PreparedText::Look {
    QFont font;
    QTextOption option;
    qreal margin = 0;
};

namespace {

bool same_option(const QTextOption& a, const QTextOption& b) {
    return a.alignment() == b.alignment() && a.wrapMode() == b.wrapMode() &&
           a.flags() == b.flags() && a.tabStopDistance() == b.tabStopDistance() &&
           a.textDirection() == b.textDirection() && a.useDesignMetrics() == b.useDesignMetrics() &&
           a.tabs() == b.tabs();
}

// Fills `document` in `look` and makes its blocks' layout objects; false when `go_on`
// said no first.
bool lay_out(QTextDocument* document, std::string_view text, const PreparedText::Look* look,
             const std::function<bool()>& go_on) {
    if (look != nullptr) {
        // Each of these lays every block out again: set while the document is empty.
        document->setDefaultFont(look->font);
        document->setDefaultTextOption(look->option);
        document->setDocumentMargin(look->margin);
    }
    if (!fill_plain_text(document, to_qstring_lines(text), go_on)) {
        return false;
    }
    document->setModified(false);
    // The box makes each block's layout object when it takes the document, a few hundred
    // thousand allocations for a large page: made here, it only clears them.
    int count = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        block.layout();
        if (++count % 4096 == 0 && !go_on()) {
            return false;
        }
    }
    return true;
}

}  // namespace

PreparedText::PreparedText(std::string_view text, std::shared_ptr<const Look> look,
                           const sys::JobState* job) {
    const auto go_on = [job] { return job == nullptr || !job->cancelled(); };
    auto* document = new QTextDocument();
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    if (lay_out(document, text, look.get(), go_on)) {
        // Read back here, off the GUI thread, so that the box has its text at hand.
        text_ = to_text_lines(plain_text(document));
        complete_ = go_on();
    }
    document->moveToThread(QCoreApplication::instance()->thread());
    document_ = document;
}

PreparedText::~PreparedText() {
    delete document_;
}

std::shared_ptr<const PreparedText::Look> EditBox::look() const {
    if (kind_ != Kind::multi_line) {
        return nullptr;
    }
    const QTextDocument* document = static_cast<QPlainTextEdit*>(widget())->document();
    return std::make_shared<const PreparedText::Look>(PreparedText::Look{
        document->defaultFont(), document->defaultTextOption(), document->documentMargin()});
}

void EditBox::set_text(PreparedText&& text) {
    if (!text.complete()) {
        return;
    }
    if (kind_ != Kind::multi_line) {
        set_text(text.text_);
        return;
    }
    auto* document = static_cast<QTextDocument*>(text.document_);
    auto* edit = static_cast<QPlainTextEdit*>(widget());
    QTextDocument* old = edit->document();
    // Set only where the box's look differs from the one it was prepared in: each lays
    // the whole document out again, even when set to what it holds.
    if (document->defaultFont() != old->defaultFont()) {
        document->setDefaultFont(old->defaultFont());
    }
    if (!same_option(document->defaultTextOption(), old->defaultTextOption())) {
        document->setDefaultTextOption(old->defaultTextOption());
    }
    document->setDocumentMargin(old->documentMargin());
    // A change of the box's width lays every block out again. The scroll bar of a long
    // text would narrow the box in a round after this one: it is there before. And a
    // box not shown yet still has its resize to come, which would do so when its page is
    // first shown: it is delivered now, to the old document.
    const Qt::ScrollBarPolicy bar = edit->verticalScrollBarPolicy();
    if (bar == Qt::ScrollBarAsNeeded) {
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    for (QWidget* part : {static_cast<QWidget*>(edit), edit->viewport()}) {
        if (part->testAttribute(Qt::WA_PendingResizeEvent)) {
            QResizeEvent resize(part->size(), QSize());
            QCoreApplication::sendEvent(part, &resize);
            part->setAttribute(Qt::WA_PendingResizeEvent, false);
        }
    }
    // The old document goes in a round of its own: a page of megabytes takes a while.
    // Held by the box meanwhile, so that setDocument leaves it alone and it goes with
    // the box at the latest.
    old->setParent(edit);
    edit->setDocument(document);
    document->setParent(edit);
    text.document_ = nullptr;
    edit->setVerticalScrollBarPolicy(bar);
    old->deleteLater();
    text_changed();  // the new document's text is no change of the text control's
    text_ = std::make_shared<const Text>(std::move(text.text_));
}

}  // namespace xlt::ui

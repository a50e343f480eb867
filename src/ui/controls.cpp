/*
 * Wraps Qt widgets in controls with std::function callbacks. Each control builds its widget with
 * the container's host widget as Qt parent, then hands it to Control, which names and places it.
 * Signals are connected through context(), a QObject the control owns, so the callbacks stop when
 * the control goes. Event filters add behaviour the widgets lack: key presses passed to
 * on_key_down, Ctrl+Tab as a typed tab, and per-button tool tips. Edit boxes cache their text
 * until the next change. Status bar, tool bar and tree view address their parts by the index their
 * add calls return.
 */
#include "ui/controls.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <algorithm>
#include <map>

#include "ui/line_pieces.h"
#include "ui/qt_text.h"

namespace xlt::ui {
namespace {

// Passes every key press of a widget to a callback and lets the widget handle it too.
class KeyFilter : public QObject {
public:
    // The filter keeps a pointer to the callback field rather than a copy, so a handler assigned
    // after construction is the one called.
    KeyFilter(QObject* parent, std::function<void(const KeyPress&)>* handler)
        : QObject(parent), handler_(handler) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && *handler_) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers mods = key->modifiers();
            (*handler_)(KeyPress{key->key(), (mods & Qt::ControlModifier) != 0,
                                 (mods & Qt::ShiftModifier) != 0, (mods & Qt::AltModifier) != 0});
        }
        // Returning the base result, which is false for a key press, lets the widget still type or
        // move the cursor.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(const KeyPress&)>* handler_;
};

// Ctrl+Tab types a tab into a box whose Tab moves the focus.
class CtrlTabFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return QObject::eventFilter(watched, event);
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked off, so only Ctrl with Tab passes. Ctrl+Shift+Tab and
        // Ctrl+Alt+Tab go on to the widget.
        if (key->key() != Qt::Key_Tab ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier) {
            return QObject::eventFilter(watched, event);
        }
        if (auto* line = qobject_cast<QLineEdit*>(watched)) {
            line->insert(QStringLiteral("\t"));
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(watched)) {
            plain->insertPlainText(QStringLiteral("\t"));
        }
        // The event is consumed for every watched widget, so the box neither moves the focus nor
        // handles Ctrl+Tab itself.
        return true;
    }
};

// Shows each tool button's own tool tip, and none at all for a button that has none
// (a tool button would otherwise show its caption).
class ToolTipFilter : public QObject {
public:
    using QObject::QObject;
    // Setting the tip again for the same button replaces it.
    void set_tip(QWidget* button, const QString& tip) { tips_[button] = tip; }

protected:
    // Buttons not in tips_ fall through to the default tool tip handling.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            const auto it = tips_.find(watched);
            if (it != tips_.end()) {
                if (!it->second.isEmpty()) {
                    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), it->second,
                                       static_cast<QWidget*>(watched));
                }
                // The event is handled even when the tip is empty, and that is what keeps the
                // caption from showing.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::map<QObject*, QString> tips_;
};

QWidget* make_edit(QWidget* parent, EditBox::Kind kind) {
    switch (kind) {
        case EditBox::Kind::single_line:
            return new QLineEdit(parent);
        case EditBox::Kind::multi_line:
        // The conditional's type is QPlainTextEdit*, the common base, so both kinds get the same
        // wrap and scroll setup.
        case EditBox::Kind::multi_line_no_scroll: {
            // Boxes with a scroll bar take pages, where one line may be megabytes long.
            auto* edit = kind == EditBox::Kind::multi_line ? new PiecesEdit(parent)
                                                           : new QPlainTextEdit(parent);
            // Lines wrap at the widget's width, so the horizontal scroll bar can stay off.
            edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            edit->setVerticalScrollBarPolicy(
                kind == EditBox::Kind::multi_line ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            return edit;
        }
        case EditBox::Kind::multi_line_centred: {
            auto* edit = new QTextEdit(parent);
            // Pasted text arrives without formatting, so the only formatting left is the alignment
            // that set_text gives.
            edit->setAcceptRichText(false);
            edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            return edit;
        }
    }
    // Reached only for a value outside the listed enumerators.
    return nullptr;
}

}  // namespace

// --- Control ---------------------------------------------------------------------------

Control::Control(const char* name, QWidget* widget, const Rect& place)
    : name_(name), widget_(widget), context_(std::make_unique<QObject>()) {
    widget_->setObjectName(QString::fromUtf8(name));
    move(place);
}

Control::~Control() = default;

int Control::left() const {
    return widget_->x();
}
int Control::top() const {
    return widget_->y();
}
int Control::width() const {
    return widget_->width();
}
int Control::height() const {
    return widget_->height();
}
Rect Control::place() const {
    return {left(), top(), width(), height()};
}
// Uses sizeHint, the width the widget asks for with its current text and font.
int Control::preferred_width() const {
    return widget_->sizeHint().width();
}

void Control::move(std::optional<int> left, std::optional<int> top, std::optional<int> width,
                   std::optional<int> height) {
    // Each missing value keeps the current geometry, and width and height are clamped at zero.
    // move(std::nullopt, 10, std::nullopt, -5) keeps the left and the width, sets top to 10 and
    // height to 0.
    const QRect g = widget_->geometry();
    widget_->setGeometry(left.value_or(g.x()), top.value_or(g.y()),
                         std::max(0, width.value_or(g.width())),
                         std::max(0, height.value_or(g.height())));
}

bool Control::visible() const {
    // isVisibleTo tells whether the widget would show once its parent does, so a control set
    // visible inside a window not yet shown still counts as visible. A widget with no parent falls
    // back to isVisible.
    QWidget* parent = widget_->parentWidget();
    return parent != nullptr ? widget_->isVisibleTo(parent) : widget_->isVisible();
}

void Control::set_visible(bool visible) {
    widget_->setVisible(visible);
}
bool Control::enabled() const {
    return widget_->isEnabled();
}
void Control::set_enabled(bool enabled) {
    widget_->setEnabled(enabled);
}

// --- Label -----------------------------------------------------------------------------

Label::Label(Container& parent, const char* name, const Rect& place, std::string_view caption)
    : Control(name, new QLabel(to_qstring(caption), parent.host()), place) {
    static_cast<QLabel*>(widget())->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

Text Label::text() const {
    return to_text(static_cast<QLabel*>(widget())->text());
}
void Label::set_text(std::string_view caption) {
    static_cast<QLabel*>(widget())->setText(to_qstring(caption));
}

// --- Button ----------------------------------------------------------------------------

Button::Button(Container& parent, const char* name, const Rect& place, std::string_view caption)
    : Control(name, new QPushButton(to_qstring(caption), parent.host()), place) {
    auto* button = static_cast<QPushButton*>(widget());
    // Not auto-default, so gaining the focus doesn't make this the button that Enter presses in a
    // dialog.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, context(), [this] {
        if (on_click) {
            on_click();
        }
    });
}

Text Button::caption() const {
    return to_text(static_cast<QPushButton*>(widget())->text());
}

void Button::set_tool_tip(std::string_view text) {
    widget()->setToolTip(to_qstring(text));
}

Text Button::tool_tip() const {
    return to_text(widget()->toolTip());
}

void Button::set_shortcut(const char* keys) {
    // The keys are read as QKeySequence text, such as "Ctrl+S".
    static_cast<QPushButton*>(widget())->setShortcut(QKeySequence(QString::fromLatin1(keys)));
}

// --- CheckBox --------------------------------------------------------------------------

CheckBox::CheckBox(Container& parent, const char* name, const Rect& place, std::string_view caption,
                   bool ticked, Look look)
    : Control(name,
              look == Look::box ? static_cast<QWidget*>(new QCheckBox(parent.host()))
                                : static_cast<QWidget*>(new QPushButton(parent.host())),
              place) {
    // Both looks are QAbstractButton, so every method below treats them alike. The push-button
    // look stays pressed while ticked.
    auto* button = static_cast<QAbstractButton*>(widget());
    button->setText(to_qstring(caption));
    button->setCheckable(true);
    button->setChecked(ticked);
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        push->setAutoDefault(false);
    }
    // clicked isn't emitted by setChecked, so set_ticked never calls on_click.
    QObject::connect(button, &QAbstractButton::clicked, context(), [this] {
        if (on_click) {
            on_click();
        }
    });
}

Text CheckBox::caption() const {
    return to_text(static_cast<QAbstractButton*>(widget())->text());
}
bool CheckBox::ticked() const {
    return static_cast<QAbstractButton*>(widget())->isChecked();
}
void CheckBox::set_ticked(bool ticked) {
    static_cast<QAbstractButton*>(widget())->setChecked(ticked);
}

// --- EditBox ---------------------------------------------------------------------------

EditBox::EditBox(Container& parent, const char* name, const Rect& place, Kind kind,
                 std::string_view text)
    : Control(name, make_edit(parent.host(), kind), place), kind_(kind) {
    // The filter is parented to context(), so it is deleted with the control.
    widget()->installEventFilter(new KeyFilter(context(), &on_key_down));
    const auto changed = [this] { text_changed(); };
    switch (kind) {
        case Kind::single_line:
            QObject::connect(static_cast<QLineEdit*>(widget()), &QLineEdit::textChanged, context(),
                             changed);
            QObject::connect(static_cast<QLineEdit*>(widget()), &QLineEdit::returnPressed,
                             context(), [this] {
                                 if (on_enter) {
                                     on_enter();
                                 }
                             });
            break;
        case Kind::multi_line:
        case Kind::multi_line_no_scroll:
            QObject::connect(static_cast<QPlainTextEdit*>(widget()), &QPlainTextEdit::textChanged,
                             context(), changed);
            break;
        case Kind::multi_line_centred:
            QObject::connect(static_cast<QTextEdit*>(widget()), &QTextEdit::textChanged, context(),
                             changed);
            break;
    }
    // The text is set after the connections, so the initial text passes through text_changed like
    // any later change.
    set_text(text);
}

void EditBox::text_changed() {
    // Only the cached copy is dropped. The next text() builds a fresh one from the widget, and a
    // copy already handed out by shared_text keeps its old value.
    text_.reset();
    if (on_change) {
        on_change();
    }
}

// Converting a large document is costly, so the Text is built at most once per change and reused
// until text_changed resets it.
const Text& EditBox::text() const {
    if (text_) {
        return *text_;
    }
    Text text;
    switch (kind_) {
        case Kind::single_line:
            text = to_text(static_cast<QLineEdit*>(widget())->text());
            break;
        case Kind::multi_line:
        case Kind::multi_line_no_scroll:
            text = to_text_lines(plain_text(static_cast<QPlainTextEdit*>(widget())->document()));
            break;
        case Kind::multi_line_centred:
            text = to_text_lines(static_cast<QTextEdit*>(widget())->toPlainText());
            break;
    }
    text_ = std::make_shared<const Text>(std::move(text));
    return *text_;
}

std::size_t EditBox::character_count() const {
    switch (kind_) {
        case Kind::single_line:
            // Counts QString units, which are UTF-16 code units, not Text bytes.
            return static_cast<std::size_t>(static_cast<QLineEdit*>(widget())->text().size());
        case Kind::multi_line:
        case Kind::multi_line_no_scroll:
            // Less the paragraph separator every document ends with.
            return static_cast<std::size_t>(
                static_cast<QPlainTextEdit*>(widget())->document()->characterCount() - 1);
        // The centred box also counts its document less the final separator, so an empty box gives
        // 1 - 1 = 0.
        case Kind::multi_line_centred:
            break;
    }
    return static_cast<std::size_t>(
        static_cast<QTextEdit*>(widget())->document()->characterCount() - 1);
}

std::shared_ptr<const Text> EditBox::shared_text() const {
    // Fills the cache first, so the returned pointer is never null.
    text();
    return text_;
}

// For the single-line and the two plain or centred kinds, setText and setPlainText emit the change
// signal, so the cache is reset and on_change runs.
void EditBox::set_text(std::string_view text) {
    switch (kind_) {
        case Kind::single_line:
            static_cast<QLineEdit*>(widget())->setText(to_qstring(text));
            break;
        case Kind::multi_line:
            static_cast<PiecesEdit*>(widget())->set_text(to_qstring_lines(text));
            break;
        case Kind::multi_line_no_scroll:
            static_cast<QPlainTextEdit*>(widget())->setPlainText(to_qstring_lines(text));
            break;
        case Kind::multi_line_centred: {
            auto* edit = static_cast<QTextEdit*>(widget());
            edit->setPlainText(to_qstring_lines(text));
            // setPlainText drops block formatting, so afterwards the whole document is selected
            // and centred alignment is merged into every block.
            QTextCursor cursor(edit->document());
            cursor.select(QTextCursor::Document);
            QTextBlockFormat centred;
            centred.setAlignment(Qt::AlignHCenter);
            cursor.mergeBlockFormat(centred);
            break;
        }
    }
}

void EditBox::replace_text_undoably(std::string_view text) {
    // Wrapped in one edit block, so the whole replacement is a single undo step.
    const auto replace_document = [&](QTextDocument* document) {
        QTextCursor cursor(document);
        cursor.beginEditBlock();
        cursor.select(QTextCursor::Document);
        cursor.insertText(to_qstring_lines(text));
        cursor.endEditBlock();
    };
    switch (kind_) {
        case Kind::single_line: {
            auto* edit = static_cast<QLineEdit*>(widget());
            // Selecting all and inserting keeps the line edit's undo history, whereas setText
            // would clear it.
            edit->selectAll();
            edit->insert(to_qstring(text));
            break;
        }
        case Kind::multi_line: {
            QTextCursor cursor(static_cast<QPlainTextEdit*>(widget())->document());
            cursor.select(QTextCursor::Document);
            insert_plain_text(cursor, to_qstring_lines(text));
            break;
        }
        case Kind::multi_line_no_scroll:
            replace_document(static_cast<QPlainTextEdit*>(widget())->document());
            break;
        case Kind::multi_line_centred:
            replace_document(static_cast<QTextEdit*>(widget())->document());
            break;
    }
}

void EditBox::select_all() {
    switch (kind_) {
        case Kind::single_line:
            static_cast<QLineEdit*>(widget())->selectAll();
            break;
        case Kind::multi_line:
        case Kind::multi_line_no_scroll:
            static_cast<QPlainTextEdit*>(widget())->selectAll();
            break;
        case Kind::multi_line_centred:
            static_cast<QTextEdit*>(widget())->selectAll();
            break;
    }
}

// --- ComboBox --------------------------------------------------------------------------

ComboBox::ComboBox(Container& parent, const char* name, const Rect& place,
                   const std::vector<Text>& items, int selected)
    : Control(name, new QComboBox(parent.host()), place) {
    auto* combo = static_cast<QComboBox*>(widget());
    // Not editable, so the user can pick only among the items.
    combo->setEditable(false);
    for (const Text& item : items) {
        combo->addItem(to_qstring(item));
    }
    // An index of -1 leaves nothing selected, and selected_index then reads -1.
    combo->setCurrentIndex(selected);
}

int ComboBox::selected_index() const {
    return static_cast<QComboBox*>(widget())->currentIndex();
}
Text ComboBox::selected_text() const {
    return to_text(static_cast<QComboBox*>(widget())->currentText());
}
void ComboBox::set_selected_index(int index) {
    static_cast<QComboBox*>(widget())->setCurrentIndex(index);
}
int ComboBox::item_count() const {
    return static_cast<QComboBox*>(widget())->count();
}

// Tab then moves the focus in the multi-line boxes. Every kind, the single-line box included, gets
// the Ctrl+Tab filter, so Ctrl+Tab types a tab in all of them.
void EditBox::set_tab_moves_focus() {
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget())) {
        plain->setTabChangesFocus(true);
    } else if (auto* rich = qobject_cast<QTextEdit*>(widget())) {
        rich->setTabChangesFocus(true);
    }
    widget()->installEventFilter(new CtrlTabFilter(context()));
}

// --- TreeView --------------------------------------------------------------------------

TreeView::TreeView(Container& parent, const char* name, const Rect& place)
    : Control(name, new QTreeWidget(parent.host()), place) {
    auto* tree = static_cast<QTreeWidget*>(widget());
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
}

int TreeView::add_item(int parent_item, std::string_view text) {
    auto* tree = static_cast<QTreeWidget*>(widget());
    QTreeWidgetItem* item = nullptr;
    // An out-of-range parent, such as -1, adds a top-level item. Otherwise parent_item is a value
    // an earlier add_item returned, since items_ follows add order.
    if (parent_item >= 0 && parent_item < item_count()) {
        item = new QTreeWidgetItem(items_[parent_item], QStringList{to_qstring(text)});
    } else {
        item = new QTreeWidgetItem(tree, QStringList{to_qstring(text)});
    }
    // Rows as high as the text with some room: glyphs a fallback font draws (such as
    // "\\" or "$") are taller than the Song face's own line, and would overlap.
    const QFontMetrics metrics(tree->font());
    // A font whose line is 16 pixels high gets rows 24 pixels high.
    item->setSizeHint(0, QSize(metrics.horizontalAdvance(item->text(0)) + 8, metrics.height() + 8));
    items_.push_back(item);
    return item_count() - 1;
}

void TreeView::expand(int item) {
    if (item >= 0 && item < item_count()) {
        items_[item]->setExpanded(true);
    }
}

int TreeView::item_count() const {
    return static_cast<int>(items_.size());
}

// --- StatusBar -------------------------------------------------------------------------

StatusBar::StatusBar(Window& parent, const char* name, int height, const std::vector<int>& widths)
    : Control(name, new QStatusBar(parent.host()), Rect{0, 0, parent.client_width(), height}) {
    auto* bar = static_cast<QStatusBar*>(widget());
    bar->setSizeGripEnabled(false);
    for (std::size_t i = 0; i < widths.size(); ++i) {
        // Part i is named after the bar, followed by _part and i.
        auto* part = new QLabel(bar);
        part->setObjectName(QString::fromUtf8(name) + QStringLiteral("_part%1").arg(i));
        // Each part framed, so the bar reads as a strip of its own inside the window, apart
        // from the border a window manager draws under it.
        part->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        const bool last = i + 1 == widths.size();
        // A kFitText part starts hidden and is shown only while it holds text.
        if (widths[i] == kFitText) {
            part->setProperty("xlt_fit_text", true);
            part->setVisible(false);
        } else if (!last) {
            part->setFixedWidth(widths[i]);
        } else {
            part->setMinimumWidth(0);
        }
        // The last part of a width of its own takes the rest.
        bool stretch = widths[i] != kFitText;
        // A part stretches when its own width isn't kFitText and every later part is kFitText. For
        // widths {100, 200, kFitText}, part 1 stretches, and the minimum and maximum below lift
        // its fixed 200. Part 0 stays 100 wide, and part 2 stays hidden until it gets text.
        for (std::size_t j = i + 1; j < widths.size(); ++j) {
            stretch = stretch && widths[j] == kFitText;
        }
        if (stretch) {
            part->setMinimumWidth(0);
            part->setMaximumWidth(QWIDGETSIZE_MAX);
        }
        // The stretching part gets stretch factor 1 and the others 0, so only it takes the free
        // width.
        bar->addWidget(part, stretch ? 1 : 0);
        parts_.push_back(part);
    }
    parent.dock_bottom(*this);
}

// Out-of-range parts are ignored, as in the other part methods.
void StatusBar::set_part_text(int part, std::string_view text) {
    if (part < 0 || part >= part_count()) {
        return;
    }
    auto* label = static_cast<QLabel*>(parts_[part]);
    label->setText(to_qstring(text));
    // Fit-text parts hide when emptied, so the bar shows no empty frames.
    if (label->property("xlt_fit_text").toBool()) {
        label->setVisible(!text.empty());
    }
    // Writing to the part a note belongs to clears the note, through this same method with empty
    // text.
    if (part == note_of_ && note_ >= 0) {
        set_part_text(note_, {});
    }
}

// note is a part index, and of is the part whose message it goes with. A value of -1 for either
// one means no clearing ever happens.
void StatusBar::set_note_part(int note, int of) {
    note_ = note;
    note_of_ = of;
    // Apart from the message it belongs to, however wide the bar.
    if (note >= 0 && note < part_count()) {
        // The note part is set apart from the others by its text colour.
        parts_[note]->setStyleSheet(QStringLiteral("color: #b00000;"));
    }
}

int StatusBar::add_side_part() {
    auto* bar = static_cast<QStatusBar*>(widget());
    auto* part = new QLabel(bar);
    part->setObjectName(QString::fromUtf8(name()) + QStringLiteral("_part%1").arg(parts_.size()));
    part->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // A permanent widget sits at the right end of the bar and isn't covered by temporary messages.
    bar->addPermanentWidget(part);
    part->setProperty("xlt_fit_text", true);  // shown only while it holds a text
    part->hide();
    parts_.push_back(part);
    // Its index continues the numbering given by the constructor's widths.
    return part_count() - 1;
}

bool StatusBar::part_visible(int part) const {
    // isHidden reads the part's own flag, so the answer holds even while the window isn't shown.
    return part >= 0 && part < part_count() && !parts_[part]->isHidden();
}

Text StatusBar::part_text(int part) const {
    if (part < 0 || part >= part_count()) {
        return {};
    }
    return to_text(static_cast<QLabel*>(parts_[part])->text());
}

void StatusBar::set_part_tool_tip(int part, std::string_view text) {
    if (part >= 0 && part < part_count()) {
        parts_[part]->setToolTip(to_qstring(text));
    }
}

Text StatusBar::part_tool_tip(int part) const {
    if (part < 0 || part >= part_count()) {
        return {};
    }
    return to_text(parts_[part]->toolTip());
}

int StatusBar::part_count() const {
    return static_cast<int>(parts_.size());
}

// --- ToolBar ---------------------------------------------------------------------------

struct ToolBar::Entry {
    QAction* action = nullptr;  // also for a separator
    // Separators hold an index like buttons, so the indices count both kinds. caption and click
    // skip separators.
    bool separator = false;
    // Kept apart from the filter's QString copy, so tool_tip() returns the Text exactly as given.
    Text tool_tip;
};

ToolBar::ToolBar(Window& parent, const char* name, int height)
    : Control(name, new QToolBar(parent.host()), Rect{0, 0, parent.client_width(), height}) {
    auto* bar = static_cast<QToolBar*>(widget());
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(32, 32));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto* group = new QActionGroup(bar);
    // Checking one grouped button unchecks the others. Only buttons added with in_check_group are
    // checkable at all.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    group_ = group;
    // A single filter, parented to the bar, serves every button.
    tip_filter_ = new ToolTipFilter(bar);
    parent.dock_top(*this);
}

int ToolBar::add_button(std::string_view caption, const char* icon, std::string_view tool_tip,
                        bool in_check_group) {
    auto* bar = static_cast<QToolBar*>(widget());
    auto entry = std::make_shared<Entry>();
    entry->action = bar->addAction(QIcon(QString::fromUtf8(icon)), to_qstring(caption));
    entry->tool_tip = Text(tool_tip);
    // The index is taken before the push, so it equals the entry's position in entries_.
    const int index = button_count();
    if (in_check_group) {
        entry->action->setCheckable(true);
        static_cast<QActionGroup*>(group_)->addAction(entry->action);
    }
    // widgetForAction gives the tool button the bar made for the action. The object name and the
    // tip filter go on that button.
    QWidget* button = bar->widgetForAction(entry->action);
    button->setObjectName(QString::fromUtf8(name().c_str()) +
                          QStringLiteral("_button%1").arg(index));
    button->installEventFilter(tip_filter_);
    // Empty tips are stored too, so such a button shows no tip at all instead of its caption.
    static_cast<ToolTipFilter*>(tip_filter_)->set_tip(button, to_qstring(tool_tip));
    // index is captured by value, so each button reports its own position.
    QObject::connect(entry->action, &QAction::triggered, context(), [this, index] {
        if (on_click) {
            on_click(index);
        }
    });
    entries_.push_back(entry);
    return index;
}

int ToolBar::add_separator() {
    auto entry = std::make_shared<Entry>();
    // addSeparator returns the separator's action, which fills the entry just as a button's action
    // would.
    entry->action = static_cast<QToolBar*>(widget())->addSeparator();
    entry->separator = true;
    entries_.push_back(entry);
    return button_count() - 1;
}

int ToolBar::button_count() const {
    return static_cast<int>(entries_.size());
}

bool ToolBar::pressed(int index) const {
    return index >= 0 && index < button_count() && entries_[index]->action->isChecked();
}

void ToolBar::set_pressed(int index, bool pressed) {
    // setChecked doesn't emit triggered, so on_click doesn't run. Non-checkable entries,
    // separators among them, are left as they are.
    if (index >= 0 && index < button_count() && entries_[index]->action->isCheckable()) {
        entries_[index]->action->setChecked(pressed);
    }
}

Text ToolBar::caption(int index) const {
    if (index < 0 || index >= button_count() || entries_[index]->separator) {
        return {};
    }
    return to_text(entries_[index]->action->text());
}

Text ToolBar::tool_tip(int index) const {
    // A separator's tool tip is the empty default of Entry.
    return index >= 0 && index < button_count() ? entries_[index]->tool_tip : Text();
}

void ToolBar::click(int index) {
    if (index >= 0 && index < button_count() && !entries_[index]->separator) {
        // trigger emits triggered, so on_click runs with this index just as for a click.
        entries_[index]->action->trigger();
    }
}

// --- PopupMenu -------------------------------------------------------------------------

PopupMenu::PopupMenu(Window& owner, const char* name, const std::vector<Text>& items)
    : menu_(new QMenu(owner.host())), context_(std::make_unique<QObject>()) {
    menu_->setObjectName(QString::fromUtf8(name));
    auto* menu = static_cast<QMenu*>(menu_);
    for (std::size_t i = 0; i < items.size(); ++i) {
        QAction* action = menu->addAction(to_qstring(items[i]));
        const int index = static_cast<int>(i);
        // Connected through context_, so choices stop reaching on_choose once the PopupMenu is
        // gone.
        QObject::connect(action, &QAction::triggered, context_.get(), [this, index] {
            if (on_choose) {
                on_choose(index);
            }
        });
        actions_.push_back(action);
    }
}

PopupMenu::~PopupMenu() = default;

void PopupMenu::popup(Point screen_position) {
    // popup returns at once, and the choice arrives later through on_choose.
    static_cast<QMenu*>(menu_)->popup(QPoint(screen_position.x, screen_position.y));
}

bool PopupMenu::is_open() const {
    // True only from popup until the menu closes.
    return menu_->isVisible();
}

void PopupMenu::choose(int item) {
    if (item >= 0 && item < static_cast<int>(actions_.size())) {
        // The menu is hidden first, as a click on an item would do, before the action fires
        // on_choose.
        static_cast<QMenu*>(menu_)->hide();
        actions_[item]->trigger();
    }
}

QWidget* PopupMenu::widget() const {
    return menu_;
}

}  // namespace xlt::ui

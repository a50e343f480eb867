#include "ui/list_actions.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <algorithm>

#include "ui/controls.h"

namespace xlt::ui {

namespace {

// Double-clicks on the rows and Ctrl+C on the list, taken before the view sees them
// (its own double-click handling needs the press before it, and a shortcut needs an
// active window).
class Events : public QObject {
public:
    Events(QAbstractItemView* view, QObject* parent, std::function<void(int)>* on_activate,
           std::function<void()>* on_copy)
        : QObject(parent), view_(view), on_activate_(on_activate), on_copy_(on_copy) {
        view_->installEventFilter(this);
        view_->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == view_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QModelIndex index = view_->indexAt(mouse->position().toPoint());
            if (mouse->button() == Qt::LeftButton && index.isValid() && *on_activate_) {
                (*on_activate_)(index.row());
                return true;
            }
        } else if (watched == view_ && event->type() == QEvent::KeyPress &&
                   static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy) && *on_copy_) {
            (*on_copy_)();
            return true;
        }
        return false;
    }

private:
    QAbstractItemView* view_;
    std::function<void(int)>* on_activate_;
    std::function<void()>* on_copy_;
};

}  // namespace

ListActions::ListActions(ReportList& list) : list_(list), context_(std::make_unique<QObject>()) {
    auto* view = qobject_cast<QAbstractItemView*>(list_.widget());
    if (!view) {
        return;
    }
    // Enter on the current row.
    QObject::connect(view, &QAbstractItemView::activated, context_.get(),
                     [this](const QModelIndex& index) {
                         if (on_activate && index.isValid()) {
                             on_activate(index.row());
                         }
                     });
    new Events(view, context_.get(), &on_activate, &on_copy);
}

ListActions::~ListActions() = default;

std::vector<int> ListActions::selected_rows() const {
    std::vector<int> rows;
    auto* view = qobject_cast<QAbstractItemView*>(list_.widget());
    if (!view || !view->selectionModel()) {
        return rows;
    }
    for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace xlt::ui

#include "ui/selection_layers.h"

#include <QMetaObject>
#include <QPlainTextEdit>
#include <array>
#include <utility>

namespace xlt::ui {
namespace {

// Lives as a child of its box, so that it goes with it.
class Layers : public QObject {
public:
    using QObject::QObject;
    std::array<QList<QTextEdit::ExtraSelection>, 3> layers;

    // Layers are often replaced while the box's document is in the middle of an edit
    // (from its layout's update requests): a text cursor destroyed then leaves the
    // document a dangling pointer that it adjusts when the edit block ends. The replaced
    // selections, and so their cursors, live on until control is back in the event loop.
    void retire(QList<QTextEdit::ExtraSelection> replaced) {
        if (replaced.isEmpty()) {
            return;
        }
        retired_.append(std::move(replaced));
        if (!clear_posted_) {
            clear_posted_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    retired_.clear();
                    clear_posted_ = false;
                },
                Qt::QueuedConnection);
        }
    }

private:
    QList<QTextEdit::ExtraSelection> retired_;
    bool clear_posted_ = false;
};

const char* const kLayersName = "xlt_selection_layers";

}  // namespace

void set_selection_layer(QPlainTextEdit* edit, SelectionLayer layer,
                         QList<QTextEdit::ExtraSelection> selections) {
    // Only this file makes children of that name.
    auto* layers = static_cast<Layers*>(
        edit->findChild<QObject*>(QLatin1String(kLayersName), Qt::FindDirectChildrenOnly));
    if (layers == nullptr) {
        layers = new Layers(edit);
        layers->setObjectName(QLatin1String(kLayersName));
    }
    layers->retire(
        std::exchange(layers->layers[static_cast<std::size_t>(layer)], std::move(selections)));
    QList<QTextEdit::ExtraSelection> all;
    for (const auto& one : layers->layers) {
        all.append(one);
    }
    edit->setExtraSelections(all);
}

}  // namespace xlt::ui

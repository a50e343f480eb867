#include "ui/selection_layers.h"

#include <QPlainTextEdit>
#include <array>

namespace xlt::ui {
namespace {

// Lives as a child of its box, so that it goes with it.
class Layers : public QObject {
public:
    using QObject::QObject;
    std::array<QList<QTextEdit::ExtraSelection>, 3> layers;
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
    layers->layers[static_cast<std::size_t>(layer)] = std::move(selections);
    QList<QTextEdit::ExtraSelection> all;
    for (const auto& one : layers->layers) {
        all.append(one);
    }
    edit->setExtraSelections(all);
}

}  // namespace xlt::ui

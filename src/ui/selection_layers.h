// Several helpers mark the same box (an error, a run's matches, characters GBK lacks):
// each keeps a layer of the box's extra selections, and setting one layer keeps the
// others. Later layers are drawn over earlier ones.
#pragma once

#include <QList>
#include <QTextEdit>

class QPlainTextEdit;

namespace xlt::ui {

enum class SelectionLayer { shading = 0, lacking = 1, error = 2 };

void set_selection_layer(QPlainTextEdit* edit, SelectionLayer layer,
                         QList<QTextEdit::ExtraSelection> selections);

}  // namespace xlt::ui

// The marking of an invalid expression in 编辑框_表达式, and its hover explanation.
#include "app/main_window.h"
#include "match/expression_check.h"
#include "match/expression_explain.h"

namespace xlt::app {

void MainWindow::check_expression() {
    // The window's runs always replace "#引号".
    const auto error = match::syntax_error(编辑框_表达式.text(), 选择框_区分大小写.ticked(),
                                           选择框_多行模式.ticked(), /*quote_substitution=*/true);
    if (error) {
        expression_marker_->mark(error->offset, error->message);
    } else {
        expression_marker_->clear();
    }
}

Text MainWindow::expression_tip(std::size_t offset) const {
    return match::explanation_at(
        match::explain_expression(编辑框_表达式.text(), 选择框_区分大小写.ticked(),
                                  选择框_多行模式.ticked(), /*quote_substitution=*/true),
        offset);
}

}  // namespace xlt::app

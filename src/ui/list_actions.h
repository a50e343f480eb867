// Row commands of a report list beyond what the list offers itself: activating a row
// (double-click or Enter) and Ctrl+C.
#pragma once

#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace xlt::ui {

class ReportList;

class ListActions {
public:
    // `list` outlives this object.
    explicit ListActions(ReportList& list);
    ~ListActions();
    ListActions(const ListActions&) = delete;
    ListActions& operator=(const ListActions&) = delete;

    // The selected rows, ascending.
    std::vector<int> selected_rows() const;

    std::function<void(int row)> on_activate;
    std::function<void()> on_copy;

private:
    ReportList& list_;
    std::unique_ptr<QObject> context_;
};

}  // namespace xlt::ui

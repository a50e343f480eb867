// Marks in a multi-line edit box: the place of an error, and tips for what is under
// the mouse.
//
// ErrorMarker marks the place of an error: the character at fault gets a
// red wavy underline and the box's tooltip says why. It also tells its owner when the
// user has paused typing, so that the text can be checked without running anything.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "text/text.h"

class QTimer;

namespace xlt::ui {

class EditBox;

class ErrorMarker {
public:
    // `box` is a multi-line box that outlives the marker. `on_pause` runs `pause_ms`
    // after the last change of the box's text.
    ErrorMarker(EditBox& box, std::function<void()> on_pause, int pause_ms = 300);
    ~ErrorMarker();
    ErrorMarker(const ErrorMarker&) = delete;
    ErrorMarker& operator=(const ErrorMarker&) = delete;

    // Underlines the character at `offset`, counted in characters of the box's text()
    // (each of CR and LF counts one; past the end: the last character), and shows
    // `message` (GBK) as the tooltip.
    void mark(std::size_t offset, std::string_view message);
    void clear();
    bool marked() const { return marked_; }

private:
    EditBox& box_;
    std::unique_ptr<QTimer> timer_;
    bool marked_ = false;
};

// Selects characters [start, end) of a multi-line box (counted as for
// ErrorMarker::mark), scrolls them into view and gives the box the focus.
void select_characters(EditBox& box, std::size_t start, std::size_t end);

// Shows, when the mouse rests on a character of a multi-line box, the tip its owner
// gives for that character (counted as for ErrorMarker::mark); an empty tip leaves the
// box's own tooltip.
class HoverTips {
public:
    HoverTips(EditBox& box, std::function<Text(std::size_t offset)> tip);
    ~HoverTips();
    HoverTips(const HoverTips&) = delete;
    HoverTips& operator=(const HoverTips&) = delete;

private:
    class Filter;
    std::unique_ptr<Filter> filter_;
};

}  // namespace xlt::ui

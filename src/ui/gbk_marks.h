// Characters of a multi-line box that GBK lacks. Inside the program every text is GBK, so
// each such character is a "?" there (in an expression, a quantifier): the box marks
// them, and the mouse resting on one says so. Two kinds are marked: characters the box
// shows but the text will hold as "?" (typed or pasted), and "?"s a load put in place
// of a character of the file or page.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "text/gbk_convert.h"
#include "text/text.h"

namespace xlt::ui {

class EditBox;

class GbkMarks {
public:
    // `box` is a multi-line box that outlives the marks. `more`, when given, adds its tip
    // for the character (counted as for ErrorMarker::mark) under the note.
    explicit GbkMarks(EditBox& box, std::function<Text(std::size_t offset)> more = {});
    ~GbkMarks();
    GbkMarks(const GbkMarks&) = delete;
    GbkMarks& operator=(const GbkMarks&) = delete;

    // The "?"s the box's new text holds in place of these characters (their indexes
    // counted in characters of the text). They stay marked while the text around them
    // is edited, until they are edited themselves or the text is replaced.
    void set_replaced(const std::vector<text::NotInGbk>& replaced);

    struct Mark {
        std::size_t position = 0;  // in the box's document
        char32_t code_point = 0;   // the character GBK lacks
        bool replaced = false;     // a "?" of a load, not a character the box shows
        bool operator==(const Mark&) const = default;
    };
    // What is marked now: the marks on screen, or near it.
    std::vector<Mark> marked() const;
    // The note for the character at document position `position`, in UTF-8, such as
    // "「¥」不在 GBK 字符集中，程序中会变成 ?"; empty when it is not marked.
    std::string note_at(std::size_t position) const;

private:
    class Painter;
    std::unique_ptr<Painter> painter_;
};

}  // namespace xlt::ui

// The last run's matches shaded in 编辑框_源文本, on the real window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTreeView>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "gui_support.h"

namespace xlt::app {
namespace {

using test::find;
using test::G;

struct Shade {
    std::string text;  // UTF-8, line breaks as LF
    bool group = false;
    bool operator==(const Shade&) const = default;
};

void PrintTo(const Shade& s, std::ostream* out) {
    *out << (s.group ? "group " : "match ") << '"' << s.text << '"';
}

class MatchShadingTest : public test::WindowTest {
protected:
    void run(const std::string& expression, const std::string& source) {
        w().编辑框_表达式.set_text(G(expression));
        w().编辑框_源文本.set_text(G(source));
        run_again();
    }
    void run_again() {
        w().状态条1.set_part_text(1, "");
        find<QAbstractButton>("按钮_匹配")->click();
        w().wait_for_match();
        QApplication::processEvents();
    }
    QPlainTextEdit* source() { return find<QPlainTextEdit>("编辑框_源文本"); }
    QTreeView* list() { return find<QTreeView>("超级列表框_匹配结果"); }
    // What the box shades, read from the box itself: the text under each shade, and
    // whether it has the stronger colour of a group.
    std::vector<Shade> shades() {
        std::vector<Shade> out;
        const QList<QTextEdit::ExtraSelection> selections = source()->extraSelections();
        if (selections.isEmpty()) {
            return out;
        }
        const QColor match_colour = selections.front().format.background().color();
        for (const QTextEdit::ExtraSelection& s : selections) {
            const QString text = s.cursor.selectedText().replace(QChar(0x2029), "\n");
            out.push_back({text.toStdString(), s.format.background().color() != match_colour});
        }
        return out;
    }
};

TEST_F(MatchShadingTest, EveryMatchAndGroupIsShadedAfterARun) {
    // Chinese text and CR LF before the matches; back references and a group inside a
    // look-ahead go to the general engine, the others straight over the GBK text.
    const std::string text = "价格：12 元\r\n中文 345\r\n\r\n第三 6789 and 77";
    struct Case {
        std::string expression;
        std::vector<Shade> shades;
    };
    const std::vector<Case> cases = {
        {R"(\d+)", {{"12"}, {"345"}, {"6789"}, {"77"}}},
        {R"((\d)(\d)?)",
         {{"12"},
          {"1", true},
          {"2", true},
          {"34"},
          {"3", true},
          {"4", true},
          {"5"},
          {"5", true},
          {"67"},
          {"6", true},
          {"7", true},
          {"89"},
          {"8", true},
          {"9", true},
          {"77"},
          {"7", true},
          {"7", true}}},
        {R"(元\r\n(中)文)", {{"元\n中文"}, {"中", true}}},
        {R"((\d)\1|三 (?=(\d+)))", {{"三 "}, {"6789", true}, {"77"}, {"7", true}}},
        // An empty match shades nothing; a group that took no part neither.
        {R"((q)?中|x*)", {{"中"}}},
    };
    for (const Case& c : cases) {
        run(c.expression, text);
        EXPECT_TRUE(w().source_shading().shown()) << c.expression;
        EXPECT_EQ(shades(), c.shades) << c.expression;
    }
}

TEST_F(MatchShadingTest, ShadingGoesWithAnEditOrANewRun) {
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Case> cases = {
        {"typing in the source",
         [&] {
             source()->setFocus();
             QTest::keyClick(source(), Qt::Key_X);
         }},
        {"the source set anew", [&] { w().编辑框_源文本.set_text("a 1"); }},
        {"typing in the expression",
         [&] {
             auto* expression = find<QPlainTextEdit>("编辑框_表达式");
             expression->setFocus();
             QTest::keyClick(expression, Qt::Key_Plus);
         }},
        {"a new run that fails", [&] { run("(\\d", "1 22"); }},
        {"a new run without a match", [&] { run("z", "1 22"); }},
    };
    for (const Case& c : cases) {
        run(R"(\d+)", "1 22 333");
        ASSERT_EQ(shades().size(), 3u) << c.what;
        c.act();
        EXPECT_FALSE(w().source_shading().shown()) << c.what;
        EXPECT_TRUE(shades().empty()) << c.what;
    }
    // A run started while the shading is there takes it away at once.
    run(R"(\d+)", "1 22 333");
    find<QAbstractButton>("按钮_匹配")->click();
    EXPECT_TRUE(shades().empty());
    w().wait_for_match();
    EXPECT_EQ(shades().size(), 3u);
}

TEST_F(MatchShadingTest, DoubleClickSelectsTheMatchOverTheShading) {
    const std::string text = "价格：12 元\r\n中文 345\r\n\r\n第三 6789 and 77";
    run(R"(\d+)", text);
    const std::vector<std::string> matches = {"12", "345", "6789", "77"};
    for (int row = 0; row < 4; ++row) {
        w().高级选择夹_表达式匹配.set_current_page(2);
        const QModelIndex index = list()->model()->index(row, 1);
        list()->scrollTo(index);
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {},
                           list()->visualRect(index).center());
        EXPECT_EQ(source()->textCursor().selectedText().toStdString(), matches[row]) << row;
        EXPECT_EQ(shades().size(), 4u) << row;  // selecting is no edit
    }
}

TEST_F(MatchShadingTest, OnlyWhatIsOnScreenIsShaded) {
    // Many lines, and one line of 200,000 characters (held in pieces): both shade the
    // screen they show and follow the scroll bar.
    struct Case {
        const char* what;
        std::string row;
        int rows;
        std::string separator;
    };
    const std::vector<Case> cases = {
        {"lines", "中文 <b>123</b> 价格", 20000, "\r\n"},
        {"one line", "中文 <b>123</b> 价格", 20000, " "},
    };
    for (const Case& c : cases) {
        std::string page;
        for (int i = 0; i < c.rows; ++i) {
            page += c.row + c.separator;
        }
        run(R"(<b>(\d+)</b>)", page);
        // As the user looks at it: the box lays its lines out at its width once shown.
        w().高级选择夹_主.set_current_page(1);
        w().高级选择夹_表达式匹配.set_current_page(1);
        QApplication::processEvents();
        const std::vector<Shade> first = shades();
        ASSERT_FALSE(first.empty()) << c.what;
        EXPECT_LT(first.size(), 1000u) << c.what;  // of 40,000
        EXPECT_EQ(first[0], (Shade{"<b>123</b>"})) << c.what;
        EXPECT_EQ(first[1], (Shade{"123", true})) << c.what;

        // Three quarters down: the shading moves with the screen, and every match
        // and group on it is in its place.
        QScrollBar* bar = source()->verticalScrollBar();
        bar->setValue(bar->maximum() * 3 / 4);
        QApplication::processEvents();
        const auto spans = w().source_shading().shaded();
        ASSERT_GE(spans.size(), 2u) << c.what;
        EXPECT_LT(spans.size(), 1000u) << c.what;
        const std::size_t row_chars = 16 + c.separator.size();
        const std::size_t page_chars = c.rows * row_chars;
        EXPECT_GT(spans.front().start, page_chars / 2) << c.what;
        for (std::size_t i = 0; i + 1 < spans.size(); i += 2) {
            const std::size_t row = spans[i].start / row_chars * row_chars;
            EXPECT_EQ(spans[i], (ui::MatchShading::Span{row + 3, row + 13})) << c.what << " " << i;
            EXPECT_EQ(spans[i + 1], (ui::MatchShading::Span{row + 6, row + 9, true}))
                << c.what << " " << i;
        }
        EXPECT_EQ(shades().back(), (Shade{"123", true})) << c.what;
    }
}

}  // namespace
}  // namespace xlt::app

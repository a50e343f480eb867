// Easy Language source code around an expression: a subroutine that applies it through
// the regular-expression class of the `精易模块` module or through the RegEx support
// library, returning the number of matches or one match. Four constant templates, one
// per library and match mode; the expression goes between a template's prefix and
// suffix as it is. All texts are GBK with CR LF line breaks.
#pragma once

#include "text/text.h"

namespace xlt::codegen {

enum class Library { JingYi, RegExSupport };  // "精易模块", "核心支持库"
enum class MatchMode { Batch, Single };       // "批量匹配", "单个匹配"

struct CodeTemplate {
    Library library;
    MatchMode match_mode;
    Text prefix;  // ends with the opening quote “ of the expression's text constant
    Text suffix;  // starts with the closing quote ”; no line break after its last line
};

// The template for the selection indexes of the library and match-mode combo boxes:
// 0 picks the first item, any other value (-1 for no selection included) the second.
const CodeTemplate& choose_template(int library_index, int mode_index);

// The matching options the generated subroutine passes on, as the window's ticks
// 区分大小写, 多行模式 and 全局 set them. The defaults are the window's start state, for
// which every template is used byte for byte as it stands.
struct CodeOptions {
    bool case_sensitive = false;
    bool multiline = false;
    bool global = true;
};

// prefix + expression + suffix of the chosen template, with the template's flags set
// from `options`:
// - 精易模块: the three flags after 源文本 in the call to 创建 are the class's
//   是否区分大小写, 是否匹配多行 and 是否全局匹配 (the fourth, quote replacement, stays).
// - 核心支持库: the flag of 创建 is 是否区分大小写, and the template's assignment to
//   the property 多行模式 takes the multi-line tick. That library has no global flag
//   (搜索全部 always finds every match), so `global` changes nothing there.
// The expression goes in as typed except for its line breaks (see code_expression).
Text generate_code(int library_index, int mode_index, const Text& expression,
                   const CodeOptions& options = {});

// The expression as it goes between the quotes of the text constant: line breaks and
// blank lines at its end are dropped (a paste often brings one), and every line break
// inside it closes the constant and is joined back as a constant of the language:
// “a” ＋ #换行符 ＋ “b” for CR LF, 字符 (10) or 字符 (13) for a lone LF or CR. A text
// constant cannot hold a line break, so the code would not compile otherwise.
Text code_expression(const Text& expression);

// The expression with every half-width quote " and full-width quote “ or ” written as
// the token "#引号", which the `精易模块` regex class and the match run turn back into a
// double quote.
Text substitute_quotes(const Text& expression);

// The code for answering 是 to the quote question: with the `精易模块` templates the
// expression's quotes become "#引号" (substitute_quotes), which that class turns back
// into double quotes; with the support library each quote is written as the constant
// #引号 joined into the text (“a” ＋ #引号 ＋ “b”), since that library takes the text as
// it is. Either way the subroutine runs the expression with double quotes in it.
Text generate_code_with_quote_handling(int library_index, int mode_index, const Text& expression,
                                       const CodeOptions& options = {});

// Texts of the code commands: the title and text of the question asked before quote
// handling (是 applies substitute_quotes), and the status after copying.
const Text& quote_question_title();  // "友情提醒"
const Text& quote_question_text();
const Text& copy_succeeded_text();  // "复制成功"
const Text& copy_failed_text();     // "复制失败"

}  // namespace xlt::codegen

// xilitong-cli code: the Easy Language code of the window's code page for an expression.
#include <optional>
#include <ostream>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "codegen/code_generator.h"
#include "text/codepage.h"

namespace xlt::cli {
namespace {

constexpr const char* kDescription =
    "Prints the Easy Language subroutine that applies the expression, exactly as the\n"
    "window's \"生成\" on the code page puts it into the code box (CR LF line breaks, no\n"
    "line break at the end).\n";

constexpr const char* kFooter =
    "Line breaks and blank lines at the end of the expression are dropped; a line break\n"
    "inside it is joined into the text constant as “…” ＋ #换行符 ＋ “…”.\n"
    "\n"
    "Exit status: 0 on success, 2 on a usage, file or input error.\n";

struct CodeRequest {
    int library = 0;
    int mode = 0;
    TextOrFile pattern;
    bool quotes = false;
    bool case_sensitive = false;
    bool multiline = false;
    bool no_global = false;
    int codepage = text::kUtf8;
};

// --NAME 0|1, required.
void index_option(Command& command, const std::string& name, int& into,
                  const std::string& description) {
    command.app()
        .add_option_function<std::string>(
            name,
            [&into, name](const std::string& value) {
                if (value != "0" && value != "1") {
                    throw CLI::ValidationError(name, "must be 0 or 1, not '" + value + "'");
                }
                into = value == "1" ? 1 : 0;
            },
            description)
        ->type_name("N")
        ->required();
}

void declare_options(Command& command, CodeRequest& request) {
    index_option(command, "--library", request.library,
                 "0: the regex class of the 精易模块 module, 1: the RegEx support library");
    index_option(command, "--mode", request.mode,
                 "0: return the number of matches (批量匹配), 1: return one match (单个匹配)");
    command.text_or_file("--pattern", request.pattern, "the expression");
    command.flag("--quotes", request.quotes,
                 "handle the quotes \" “ ” of the expression as answering 是 to the window's "
                 "question does: written as #引号 for 精易模块, joined in as the constant #引号 "
                 "for 核心支持库");
    command.flag("--case-sensitive", request.case_sensitive,
                 "the code matches case-sensitively (the window's 区分大小写 ticked)");
    command.flag("--multiline", request.multiline,
                 "^ and $ match at line breaks (the window's 多行模式 ticked)");
    command.flag("--no-global", request.no_global,
                 "only the first match (the window's 全局 not ticked); the RegEx support library "
                 "has no such flag, so it changes nothing there");
    command.encoding(request.codepage, "encoding of the expression and of the output");
}

}  // namespace

int run_code(const Args& args, Streams& io) {
    CodeRequest request;
    Command command("code", kDescription, kFooter);
    declare_options(command, request);
    return command.run(args, io, [&] {
        const Text expression = expression_input(request.pattern, {"code", request.codepage, io});
        codegen::CodeOptions options;
        options.case_sensitive = request.case_sensitive;
        options.multiline = request.multiline;
        options.global = !request.no_global;
        const Text code = request.quotes ? codegen::generate_code_with_quote_handling(
                                               request.library, request.mode, expression, options)
                                         : codegen::generate_code(request.library, request.mode,
                                                                  expression, options);
        io.out << (request.codepage == text::kGbk ? code : text::gbk_to_utf8(code));
        return 0;
    });
}

}  // namespace xlt::cli

#include "app/main_window.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#include "app/installed.h"
#include "app/layout.h"
#include "app/side_commands.h"
#include "app/sponsor_window.h"
#include "app/state_files.h"
#include "app/window_indexes.h"
#include "sys/files.h"
#include "sys/http.h"
#include "text/codepage.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/file_dialogs.h"

namespace xlt::app {
namespace {

namespace fs = std::filesystem;

using ui::CheckBox;
using ui::EditBox;
using Kind = ui::EditBox::Kind;

// The outer size the window is designed at, and the size it takes at start-up.
constexpr int kDesignedWidth = 763;
constexpr int kDesignedHeight = 685;
constexpr int kStartWidth = 800;
constexpr int kStartHeight = 600;
// The tool bar's height: a 32-pixel icon with its caption under it, clear of the page
// area that starts at 57.
constexpr int kToolBarHeight = 56;
constexpr int kStatusBarHeight = 20;

std::vector<Text> gbk_list(std::initializer_list<std::string_view> items) {
    std::vector<Text> out;
    for (std::string_view item : items) {
        out.push_back(text::utf8_to_gbk(item));
    }
    return out;
}

// A local file's address for the browser, in plain ASCII whatever the folder names.
Text file_address(const fs::path& file) {
    return sys::http::file_url(file);
}

const Text& text_of(const std::shared_ptr<const Text>& text) {
    static const Text empty;
    return text ? *text : empty;
}

}  // namespace

MainWindow::MainWindow(fs::path run_directory)
    : 窗口("MainWindow", text::utf8_to_gbk("析理通 - [Bate测试体验版1.0]"), kDesignedWidth,
           kDesignedHeight, ui::Window::Frame::sizeable),
      工具条1(窗口, "工具条1", kToolBarHeight),
      状态条1(窗口, "状态条1", kStatusBarHeight, {36, 400, ui::StatusBar::kFitText}),
      高级选择夹_主(窗口, "高级选择夹_主", {0, 57, 696, 552},
                    gbk_list({"生成表达式", "表达式匹配"}), false),

      按钮_生成表达式(高级选择夹_主.page(kGeneratePage), "按钮_生成表达式", {8, 7, 64, 32},
                      text::utf8_to_gbk("生成")),
      选择框_子匹配模式(高级选择夹_主.page(kGeneratePage), "选择框_子匹配模式", {88, 14, 88, 24},
                        text::utf8_to_gbk("子匹配模式"), true),
      编辑框_待生成文本(高级选择夹_主.page(kGeneratePage), "编辑框_待生成文本", {8, 47, 646, 128},
                        Kind::multi_line),
      高级选择夹_待取(高级选择夹_主.page(kGeneratePage), "高级选择夹_待取", {2, 178, 688, 368},
                      gbk_list({"待取文本"}), true),
      标签1(高级选择夹_待取.page(kTargetsPage), "标签1", {6, 27, 328, 24},
            text::utf8_to_gbk("待取文本：" + std::string(20, ' ') + "文本属性：")),
      编辑框_待取文本(高级选择夹_待取.page(kTargetsPage), "编辑框_待取文本", {62, 30, 120, 20},
                      Kind::single_line),
      组合框_文本属性(高级选择夹_待取.page(kTargetsPage), "组合框_文本属性", {242, 30, 100, 24},
                      gbk_list({"通常方式", "整数型", "日期型", "手机号", "IP段", "IP段+端口"}), 0),
      按钮_添加(高级选择夹_待取.page(kTargetsPage), "按钮_添加", {348, 30, 80, 20},
                text::utf8_to_gbk("添加")),
      按钮_清空(高级选择夹_待取.page(kTargetsPage), "按钮_清空", {428, 30, 80, 20},
                text::utf8_to_gbk("清空")),
      超级列表框_待取文本(高级选择夹_待取.page(kTargetsPage), "超级列表框_待取文本",
                          {8, 61, 656, 304},
                          {{text::utf8_to_gbk("待取文本"), 380, ui::Align::left},
                           {text::utf8_to_gbk("文本属性"), 100, ui::Align::left}}),

      按钮_规则(高级选择夹_主.page(kMatchPage), "按钮_规则", {8, 7, 64, 32},
                text::utf8_to_gbk("规则"), false, CheckBox::Look::push_button),
      按钮_匹配(高级选择夹_主.page(kMatchPage), "按钮_匹配", {72, 7, 64, 32},
                text::utf8_to_gbk("匹配")),
      按钮_替换(高级选择夹_主.page(kMatchPage), "按钮_替换", {136, 7, 64, 32},
                text::utf8_to_gbk("替换")),
      按钮_生成(高级选择夹_主.page(kMatchPage), "按钮_生成", {200, 7, 64, 32},
                text::utf8_to_gbk("生成")),
      按钮_教程(高级选择夹_主.page(kMatchPage), "按钮_教程", {264, 7, 64, 32},
                text::utf8_to_gbk("教程")),
      选择框_全局(高级选择夹_主.page(kMatchPage), "选择框_全局", kGlobalBox,
                  text::utf8_to_gbk("全局"), true),
      选择框_区分大小写(高级选择夹_主.page(kMatchPage), "选择框_区分大小写", kCaseBox,
                        text::utf8_to_gbk("区分大小写"), false),
      选择框_多行模式(高级选择夹_主.page(kMatchPage), "选择框_多行模式", kMultilineBox,
                      text::utf8_to_gbk("多行模式"), false),
      树型框1(高级选择夹_主.page(kMatchPage), "树型框1", {492, 55, 180, 56}),
      编辑框_表达式(高级选择夹_主.page(kMatchPage), "编辑框_表达式", {8, 40, 680, 88},
                    Kind::multi_line_no_scroll),
      高级选择夹_表达式匹配(
          高级选择夹_主.page(kMatchPage), "高级选择夹_表达式匹配", {8, 135, 680, 416},
          gbk_list({"语法提示", "源文本", "匹配结果", "替换结果", "生成代码"}), true),

      编辑框_提示(高级选择夹_表达式匹配.page(kHintPage), "编辑框_提示", {8, 32, 664, 376},
                  Kind::multi_line),

      标签2(高级选择夹_表达式匹配.page(kSourcePage), "标签2", {8, 29, 40, 24},
            text::utf8_to_gbk("关键字:")),
      编辑框_关键字(高级选择夹_表达式匹配.page(kSourcePage), "编辑框_关键字", {50, 32, 102, 20},
                    Kind::single_line, text::utf8_to_gbk("占不支持查找")),
      // 查找: wired to nothing yet; 编辑框_关键字 beside it is disabled and says so.
      按钮6(高级选择夹_表达式匹配.page(kSourcePage), "按钮6", {160, 30, 72, 24},
            text::utf8_to_gbk("查找")),
      // 本地文件: loads a local file into 编辑框_源文本.
      按钮7(高级选择夹_表达式匹配.page(kSourcePage), "按钮7", {240, 30, 72, 24},
            text::utf8_to_gbk("本地文件")),
      // 网络URL: downloads a web page into 编辑框_源文本.
      按钮8(高级选择夹_表达式匹配.page(kSourcePage), "按钮8", {320, 30, 72, 24},
            text::utf8_to_gbk("网络URL")),
      编辑框_源文本(高级选择夹_表达式匹配.page(kSourcePage), "编辑框_源文本", {8, 64, 656, 344},
                    Kind::multi_line),

      // 不复制序号: the result copy leaves out the 序号 column.
      选择框2(高级选择夹_表达式匹配.page(kResultsPage), "选择框2", {8, 30, 80, 24},
              text::utf8_to_gbk("不复制序号"), true),
      // 只复制子匹配文本: the result copy keeps the sub-match cells alone.
      选择框3(高级选择夹_表达式匹配.page(kResultsPage), "选择框3", {96, 30, 128, 24},
              text::utf8_to_gbk("只复制子匹配文本"), false),
      超级列表框_匹配结果(高级选择夹_表达式匹配.page(kResultsPage), "超级列表框_匹配结果",
                          {8, 64, 656, 344},
                          {{text::utf8_to_gbk("序号"), 50, ui::Align::left},
                           {text::utf8_to_gbk("匹配文本"), 100, ui::Align::left}}),

      编辑框_替换结果(高级选择夹_表达式匹配.page(kReplacePage), "编辑框_替换结果",
                      {8, 32, 664, 376}, Kind::multi_line_centred, replace_notice_text()),

      标签3(高级选择夹_表达式匹配.page(kCodePage), "标签3", {8, 27, 304, 24},
            text::utf8_to_gbk("生成类型：" + std::string(18, ' ') + "匹配方式：")),
      // 生成类型: the library the generated code calls (精易模块 or 核心支持库).
      组合框1(高级选择夹_表达式匹配.page(kCodePage), "组合框1", {69, 30, 100, 20},
              gbk_list({"精易模块", "核心支持库"}), 0),
      // 匹配方式: code that walks every match (批量匹配) or returns one by index (单个匹配).
      组合框2(高级选择夹_表达式匹配.page(kCodePage), "组合框2", {232, 30, 100, 20},
              gbk_list({"批量匹配", "单个匹配"}), 0),
      // 生成: writes the code for the expression into 编辑框_生成代码.
      按钮9(高级选择夹_表达式匹配.page(kCodePage), "按钮9", {338, 30, 80, 24},
            text::utf8_to_gbk("生成")),
      // 复制: puts the generated code on the clipboard.
      按钮10(高级选择夹_表达式匹配.page(kCodePage), "按钮10", {424, 30, 80, 24},
             text::utf8_to_gbk("复制")),
      编辑框_生成代码(高级选择夹_表达式匹配.page(kCodePage), "编辑框_生成代码", {8, 56, 664, 344},
                      Kind::multi_line),

      待取右键(窗口, "待取右键", gbk_list({"删除"})),
      run_directory_(std::move(run_directory)),
      state_writer_(run_directory_,
                    [this](const SaveReport& report) {
                        report_poster_.post([this, report] { show_save_report(report); });
                    }),
      source_loader_(窗口, 编辑框_源文本, 状态条1, edits_),
      match_runner_({.pages = 高级选择夹_表达式匹配,
                     .source = 编辑框_源文本,
                     .results = 超级列表框_匹配结果,
                     .status = 状态条1},
                    edits_),
      generation_runner_({.sample = 编辑框_待生成文本,
                          .submatch = 选择框_子匹配模式,
                          .targets = 超级列表框_待取文本,
                          .expression = 编辑框_表达式,
                          .status = 状态条1},
                         source_loader_, edits_) {
    load_resources();
    窗口.set_icon(":/xilitong/match.png");

    工具条1.add_button(text::utf8_to_gbk("生成表达式"), ":/xilitong/generate.png",
                       text::utf8_to_gbk("表达式匹配"), true);
    工具条1.add_button(text::utf8_to_gbk("表达式匹配"), ":/xilitong/match.png",
                       text::utf8_to_gbk("表达式匹配"), true);
    工具条1.add_separator();
    工具条1.add_button(text::utf8_to_gbk("检查更新"), ":/xilitong/update.png", "", false);
    工具条1.add_separator();
    工具条1.add_button(text::utf8_to_gbk("赞助开发"), ":/xilitong/sponsor.png", "", false);
    工具条1.add_button(text::utf8_to_gbk("体验反馈"), ":/xilitong/feedback.png", "", false);
    工具条1.add_separator();
    工具条1.add_button(text::utf8_to_gbk("设置"), ":/xilitong/settings.png", "", false);

    状态条1.set_part_text(kPromptPart, text::utf8_to_gbk("提示："));
    // Why a run failed, said beside "匹配失败" until the next message.
    状态条1.set_note_part(kReasonPart, kMessagePart);

    // Boxes that hold one value: Tab goes on to the next control.
    编辑框_表达式.set_tab_moves_focus();
    编辑框_待取文本.set_tab_moves_focus();
    按钮_匹配.set_shortcut("F5");
    按钮_匹配.set_tool_tip(text::utf8_to_gbk("匹配 (F5)"));
    // The two 生成 buttons lie on different pages: the key clicks the one shown.
    按钮_生成表达式.set_shortcut("Ctrl+G");
    按钮_生成表达式.set_tool_tip(text::utf8_to_gbk("生成表达式 (Ctrl+G)"));
    按钮_生成.set_shortcut("Ctrl+G");
    按钮_生成.set_tool_tip(text::utf8_to_gbk("生成代码 (Ctrl+G)"));
    状态条1.add_side_part();  // kSavePart

    const int syntax = 树型框1.add_item(-1, text::utf8_to_gbk("正则表达式语法说明"));
    树型框1.add_item(syntax, "\\");
    树型框1.add_item(syntax, "^");
    树型框1.add_item(syntax, "$");
    树型框1.add_item(-1, text::utf8_to_gbk("常用正则语句"));
    树型框1.expand(syntax);
    树型框1.set_visible(false);

    // Until restore_state reads the files: nothing saved.
    saved_.source = saved_.sample = saved_.expression = std::make_shared<const Text>();

    编辑框_关键字.set_enabled(false);
    编辑框_替换结果.set_enabled(false);
    高级选择夹_表达式匹配.set_current_page(kSourcePage);
    高级选择夹_主.set_current_page(kGeneratePage);

    wire_events();
}

MainWindow::~MainWindow() {
    // Both asked to stop before either is waited for: the runners' tasks wait for their
    // threads as they go.
    generation_runner_.cancel();
    match_runner_.cancel();
    ui::set_busy_cursor(false);
    窗口.on_resize = nullptr;
    窗口.on_close_query = nullptr;
    窗口.on_close = nullptr;
    窗口.on_escape = nullptr;
}

void MainWindow::wire_events() {
    窗口.on_resize = [this] { enforce_minimum_size(); };
    窗口.on_close_query = [this] { return close_query(); };
    窗口.on_close = [this] {
        generation_runner_.cancel();
        match_runner_.cancel();
    };
    // Reading a page of megabytes from its box holds the GUI thread for a second or more:
    // such a source is saved by 匹配 and the close, the rest as they change.
    save_timer_.on_tick = [this] {
        constexpr std::size_t kReadOnlyByCommands = std::size_t{1} << 20;
        save_changes(编辑框_源文本.character_count() < kReadOnlyByCommands);
    };
    // Esc stops whatever is under way: a load, a generation or a match run.
    窗口.on_escape = [this] {
        source_loader_.cancel();
        generation_runner_.cancel();
        match_runner_.cancel();
    };
    工具条1.on_click = [this](int index) { handle_tool_bar_click(index); };

    按钮_生成表达式.on_click = [this] { generate_expression(); };
    按钮_添加.on_click = [this] { add_target(); };
    编辑框_待取文本.on_enter = [this] { add_target(); };
    按钮_清空.on_click = [this] { clear_targets(); };
    超级列表框_待取文本.on_right_click = [this] { show_target_menu(); };
    待取右键.on_choose = [this](int) { delete_selected_target(); };

    按钮_规则.on_click = [this] { toggle_rules(); };
    按钮_匹配.on_click = [this] { run_match(); };
    按钮_替换.on_click = [this] { show_replace_notice(); };
    按钮_生成.on_click = [this] { ask_and_generate_code(); };
    按钮_教程.on_click = [this] { open_tutorial(); };
    编辑框_表达式.on_key_down = [this](const ui::KeyPress& key) { select_all_expression(key); };
    expression_marker_ =
        std::make_unique<ui::ErrorMarker>(编辑框_表达式, [this] { check_expression(); });
    expression_tips_ = std::make_unique<ui::HoverTips>(
        编辑框_表达式, [this](std::size_t offset) { return expression_tip(offset); });
    // Made after the tips: on a marked character its note comes first, then the tip.
    expression_lacking_ = std::make_unique<ui::GbkMarks>(
        编辑框_表达式, [this](std::size_t offset) { return expression_tip(offset); });
    source_lacking_ = std::make_unique<ui::GbkMarks>(编辑框_源文本);
    source_loader_.on_loaded = [this](const std::vector<text::NotInGbk>& lacking) {
        source_lacking_->set_replaced(lacking);
    };
    编辑框_源文本.on_change = [this] {
        ++edits_.source;
        match_runner_.clear_shading();
        schedule_save();
    };
    编辑框_表达式.on_change = [this] {
        ++edits_.expression;
        match_runner_.clear_shading();
        schedule_save();
    };
    编辑框_待生成文本.on_change = [this] { schedule_save(); };
    result_actions_ = std::make_unique<ui::ListActions>(超级列表框_匹配结果);
    result_actions_->on_activate = [this](int row) { match_runner_.show_match_of_row(row); };
    result_actions_->on_copy = [this] { copy_result_rows(true); };
    结果右键_ =
        std::make_unique<ui::PopupMenu>(窗口, "结果右键", gbk_list({"复制选中行", "复制全部结果"}));
    结果右键_->on_choose = [this](int item) { copy_result_rows(item == 0); };
    超级列表框_匹配结果.on_right_click = [this] { show_result_menu(); };
    超级列表框_匹配结果.on_column_resized = [this](int column, int width) {
        std::vector<int>& kept = match_runner_.kept_widths;
        if (kept.size() <= static_cast<std::size_t>(column)) {
            kept.resize(static_cast<std::size_t>(column) + 1, 0);
        }
        kept[static_cast<std::size_t>(column)] = width;
    };

    按钮7.on_click = [this] { source_loader_.load_from_file(); };
    按钮8.on_click = [this] { source_loader_.load_from_url(); };
    按钮9.on_click = [this] { generate_code(); };
    按钮10.on_click = [this] { copy_code(); };

    match_runner_.on_ended = [this] { check_expression(); };
    // A generation waits for no match run: the run keeps the busy cursor until it ends.
    generation_runner_.keeps_busy_cursor = [this] { return match_runner_.running(); };
    generation_runner_.on_adopted = [this] { show_match_page(); };
}

void MainWindow::start() {
    窗口.centre_on_screen();
    窗口.show();
    initialise_main_window();
}

void MainWindow::initialise_main_window() {
    configure_file_dialog();
    窗口.set_outer_size(kStartWidth, kStartHeight);
    restore_state();
    layout_controls();
    write_feedback_address(run_directory_);  // a failure is ignored
}

void MainWindow::enforce_minimum_size() {
    // A minimised window keeps its last size, so restoring it gives that size again.
    if (窗口.minimised()) {
        return;
    }
    // Setting a size raises the size-changed event again at once; the nested call applies
    // the same rules to the new size and lays out before this one goes on.
    const int minimum = minimum_width(树型框1.visible(), option_widths());
    if (窗口.outer_width() <= minimum) {
        窗口.set_outer_width(minimum);
    }
    if (窗口.outer_height() <= kMinimumHeight) {
        窗口.set_outer_height(kMinimumHeight);
    }
    layout_controls();
}

OptionWidths MainWindow::option_widths() const {
    return {选择框_全局.preferred_width(), 选择框_区分大小写.preferred_width(),
            选择框_多行模式.preferred_width()};
}

void MainWindow::layout_controls() {
    const LayoutPlan p = plan_layout(窗口.outer_width(), 窗口.outer_height(), 状态条1.height(),
                                     树型框1.visible(), option_widths());
    高级选择夹_主.move(p.main_tab);
    编辑框_待生成文本.move(p.sample_edit);
    高级选择夹_待取.move(p.target_tab);
    超级列表框_待取文本.move(p.target_list);
    按钮_生成表达式.move(p.generate_button);
    if (p.tree_shown) {
        树型框1.move(p.tree);
    }
    按钮_规则.move(p.rules_button);
    按钮_匹配.move(p.match_button);
    按钮_替换.move(p.replace_button);
    按钮_生成.move(p.code_button);
    按钮_教程.move(p.tutorial_button);
    选择框_全局.move(p.global_box);
    选择框_区分大小写.move(p.case_box);
    选择框_多行模式.move(p.multiline_box);
    编辑框_表达式.move(p.expression_edit);
    高级选择夹_表达式匹配.move(p.match_tab);
    编辑框_提示.move(p.hint_edit);
    编辑框_源文本.move(p.source_edit);
    超级列表框_匹配结果.move(p.result_list);
    编辑框_替换结果.move(p.replace_edit);
    编辑框_生成代码.move(p.code_edit);
}

void MainWindow::restore_state() {
    saved_options_ = read_options(run_directory_);
    apply_options(saved_options_);
    // What a killed save left: offered back before the files are read.
    const Leftovers leftovers = find_leftovers(run_directory_);
    bool recover = false;
    if (!leftovers.recoverable.empty()) {
        recover =
            ui::ask_yes_no(text::utf8_to_gbk("发现未保存完的内容，是否恢复？"),
                           ui::default_box_title(), ui::Answer::yes, &窗口) == ui::Answer::yes;
    }
    settle_leftovers(leftovers, recover);

    CheckedState checked = read_state_checked(run_directory_);
    SavedState& state = checked.state;
    source_loader_.restore(std::make_shared<const Text>(std::move(state.source)), [this] {
        // What the box shows for the file, once it shows it: saved only when edited.
        saved_.source = 编辑框_源文本.shared_text();
        state_writer_.set_known(StateFile::source, saved_.source);
    });
    编辑框_待生成文本.set_text(state.sample);
    编辑框_表达式.set_text(state.expression);
    超级列表框_待取文本.begin_update();
    for (const generator::TargetEntry& row : state.targets) {
        const int at = 超级列表框_待取文本.append_row();
        超级列表框_待取文本.set_cell(at, 0, row.text);
        超级列表框_待取文本.set_cell(at, 1, row.attribute);
    }
    超级列表框_待取文本.end_update();

    // The baseline is what the controls show, not the bytes read: a file the boxes
    // cannot hold as it is stays as it is until its content is edited.
    saved_ = current_state();
    StateBaseline baseline;
    baseline.known[index_of(StateFile::source)] = saved_.source;
    baseline.known[index_of(StateFile::sample)] = saved_.sample;
    baseline.known[index_of(StateFile::expression)] = saved_.expression;
    baseline.known[index_of(StateFile::targets)] =
        std::make_shared<const Text>(encode_target_records(saved_.targets));
    for (StateFile file : kStateFiles) {
        const FileFinding& finding = checked.files[index_of(file)];
        if (finding.missing) {
            baseline.known[index_of(file)] = nullptr;  // created by the first save
        }
        baseline.unreadable[index_of(file)] = finding.unreadable.has_value();
        baseline.held[index_of(file)] = !finding.unrepresentable.empty();
    }
    state_writer_.set_baseline(std::move(baseline));

    Text message;
    for (const Text& part : finding_messages(checked)) {
        message += (message.empty() ? "" : text::utf8_to_gbk("；")) + part;
    }
    if (!message.empty()) {
        状态条1.set_part_text(kMessagePart, message);
    }
}

WindowOptions MainWindow::current_options() const {
    WindowOptions options;
    options.submatch = 选择框_子匹配模式.ticked();
    options.global = 选择框_全局.ticked();
    options.case_sensitive = 选择框_区分大小写.ticked();
    options.multiline = 选择框_多行模式.ticked();
    options.omit_number = 选择框2.ticked();
    options.only_sub_matches = 选择框3.ticked();
    options.code_library = 组合框1.selected_index();
    options.code_style = 组合框2.selected_index();
    options.result_widths = match_runner_.kept_widths;
    return options;
}

void MainWindow::apply_options(const WindowOptions& options) {
    选择框_子匹配模式.set_ticked(options.submatch);
    选择框_全局.set_ticked(options.global);
    选择框_区分大小写.set_ticked(options.case_sensitive);
    选择框_多行模式.set_ticked(options.multiline);
    选择框2.set_ticked(options.omit_number);
    选择框3.set_ticked(options.only_sub_matches);
    组合框1.set_selected_index(options.code_library);
    组合框2.set_selected_index(options.code_style);
    match_runner_.kept_widths = options.result_widths;
}

void MainWindow::save_options_if_changed() {
    const WindowOptions options = current_options();
    if (options != saved_options_ && write_options(run_directory_, options)) {
        saved_options_ = options;
    }
}

SharedState MainWindow::current_state(bool with_source) const {
    SharedState state;
    if (with_source) {
        state.source = source_loader_.shared_text();
    }
    state.sample = 编辑框_待生成文本.shared_text();
    state.expression = 编辑框_表达式.shared_text();
    const int rows = 超级列表框_待取文本.row_count();
    state.targets.reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        state.targets.push_back({超级列表框_待取文本.cell(i, 0), 超级列表框_待取文本.cell(i, 1)});
    }
    return state;
}

SaveReport MainWindow::save_state() {
    // The program may be ending: this one waits, and so comes after any earlier save.
    save_timer_.stop();
    saved_ = current_state();
    const SaveReport report = state_writer_.save_and_wait(saved_);
    save_options_if_changed();
    return report;
}

void MainWindow::schedule_save() {
    save_timer_.start(save_delay_ms_, false);
}

bool MainWindow::close_query() {
    generation_runner_.cancel();
    match_runner_.cancel();
    const SaveReport report = save_state();
    if (report.ok()) {
        return true;
    }
    show_save_report(report);
    const Text question = text::utf8_to_gbk("未能保存 ") + describe_problems(report) +
                          text::utf8_to_gbk("。是否不保存就退出？");
    return ui::ask_yes_no(question, ui::default_box_title(), ui::Answer::no, &窗口) ==
           ui::Answer::yes;
}

void MainWindow::show_save_report(const SaveReport& report) {
    // A part of its own, which no command's message replaces: shown until a save
    // writes everything.
    状态条1.set_part_text(kSavePart, report.ok() ? Text()
                                                 : text::utf8_to_gbk("未能保存 ") +
                                                       describe_problems(report) +
                                                       text::utf8_to_gbk("，修改或关闭时会再试"));
}

void MainWindow::save_state_if_changed() {
    save_changes(true);
}

void MainWindow::save_changes(bool with_source) {
    // Compared where they are: an unchanged page of megabytes is neither read from its
    // box again nor copied. The texts are shared with the writer, not copied.
    const int rows = 超级列表框_待取文本.row_count();
    bool same = (!with_source || source_loader_.text() == text_of(saved_.source)) &&
                编辑框_待生成文本.text() == text_of(saved_.sample) &&
                编辑框_表达式.text() == text_of(saved_.expression) &&
                static_cast<std::size_t>(rows) == saved_.targets.size();
    for (int i = 0; same && i < rows; ++i) {
        const generator::TargetEntry& row = saved_.targets[static_cast<std::size_t>(i)];
        same = 超级列表框_待取文本.cell(i, 0) == row.text &&
               超级列表框_待取文本.cell(i, 1) == row.attribute;
    }
    if (!same) {
        SharedState state = current_state(with_source);
        if (!with_source) {
            state.source = saved_.source;
        }
        saved_ = std::move(state);
        state_writer_.save(saved_);
    }
}

// --- Tool bar and side commands ------------------------------------------------------

void MainWindow::handle_tool_bar_click(int index) {
    if (index == kGeneratePageButton) {
        高级选择夹_主.set_current_page(kGeneratePage);
    }
    if (index == kMatchPageButton) {
        高级选择夹_主.set_current_page(kMatchPage);
    }
    if (index == kCheckUpdateButton) {
        open_maker_page();
    }
    if (index == kSponsorButton) {
        open_sponsor_window();
    }
    if (index == kFeedbackButton) {
        open_feedback_page();
    }
    if (index == kSettingsButton) {
        show_settings_notice();
    }
    layout_controls();
}

void MainWindow::show_match_page() {
    高级选择夹_主.set_current_page(kMatchPage);
    工具条1.set_pressed(kMatchPageButton, true);
    layout_controls();
}

void MainWindow::toggle_rules() {
    树型框1.set_visible(按钮_规则.ticked());
    // The shifted row needs a wider window; growing it lays it out as well.
    const int minimum = minimum_width(树型框1.visible(), option_widths());
    if (窗口.outer_width() < minimum) {
        窗口.set_outer_width(minimum);
    }
    layout_controls();
}

void MainWindow::show_replace_notice() {
    ui::message_box(text::utf8_to_gbk("替换功能正在开发"), ui::Buttons::ok);
}

void MainWindow::show_settings_notice() {
    ui::message_box(text::utf8_to_gbk("暂无设置"), ui::Buttons::ok);
}

void MainWindow::open_tutorial() {
    // An installed program opens the page in its data folder. Otherwise the page ships
    // inside the program, and the browser gets a copy in the cache folder.
    if (const auto installed = installed_tutorial(sys::files::executable_directory())) {
        open_page(file_address(*installed));
        return;
    }
    const auto page = ui::resource_bytes(":/xilitong/tutorial.html");
    const fs::path folder = sys::files::user_cache_directory();
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path file = folder / "tutorial.html";
    if (page && sys::files::write_file_atomic(file, *page)) {
        open_page(file_address(file));
    } else {
        open_page(kOnlineTutorial);
    }
}

void MainWindow::select_all_expression(const ui::KeyPress& key) {
    if (is_select_all_key(key)) {
        编辑框_表达式.select_all();
    }
}

void MainWindow::open_page(std::string_view address) {
    ui::open_in_browser(address, 窗口, [this, address = Text(address)] {
        ui::message_box(text::utf8_to_gbk("无法打开浏览器，请手动访问：") + address,
                        ui::Buttons::ok, std::nullopt, &窗口);
    });
}

void MainWindow::open_maker_page() {
    open_page(kMakerPage);
}

void MainWindow::open_sponsor_window() {
    SponsorWindow sponsor;
    sponsor.run_modal();
}

void MainWindow::open_feedback_page() {
    open_page(feedback_address_to_open(stored_feedback_address(run_directory_)));
}

// --- Target list -----------------------------------------------------------------------

void MainWindow::add_target() {
    if (编辑框_待取文本.text().empty()) {
        状态条1.set_part_text(kMessagePart, text::utf8_to_gbk("错误！待取文本不能为空"));
        return;
    }
    const int row = 超级列表框_待取文本.append_row();
    超级列表框_待取文本.set_cell(row, 0, 编辑框_待取文本.text());
    超级列表框_待取文本.set_cell(row, 1, 组合框_文本属性.selected_text());
    schedule_save();
}

void MainWindow::show_target_menu() {
    待取右键.popup(ui::mouse_position());
}

void MainWindow::delete_selected_target() {
    超级列表框_待取文本.delete_row(超级列表框_待取文本.selected_row());
    schedule_save();
}

void MainWindow::clear_targets() {
    超级列表框_待取文本.delete_all_rows();
    schedule_save();
}

// --- The program -----------------------------------------------------------------------

int run_program(int argc, char** argv, const fs::path& run_directory) {
    ui::Application application(argc, argv);
    application.close_windows_on_signals();
    load_resources();

    // The program's file dialog object lives from before the main window until after the
    // message loop; its dialogs are the toolkit's.
    program_file_dialog();
    ui::install_file_dialog_handler();

    int exit_code = 0;
    {
        MainWindow window(run_directory);
        window.start();
        exit_code = application.run();
    }
    program_file_dialog().dispose();
    return exit_code;
}

}  // namespace xlt::app

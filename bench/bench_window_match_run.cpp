// The whole match run on the real window: a 5 MB page in 编辑框_源文本, a two-group
// expression with about 100,000 matches, from the click on 匹配 to the first screen of the
// filled result list. The split follows the command's steps: checking whether the texts
// changed since they were saved (the boxes keep their text converted, so an unchanged
// page is compared, not converted again), the run itself on its thread (GBK to UTF-16
// when needed, compiling and matching), the list taking the run's matches and drawing
// its first screen (reading back only the cells it shows), and the rest, what the whole
// less the steps leaves: handing the run to its thread and back, clearing the last
// run's shading, checking the expression for its mark. Beside it, what
// the list cost when it held its cells: every match and group read back as GBK into
// rows, the rows filled in and drawn. The places of the matches for the shading are found
// after the list is drawn, off the GUI thread, and the source shaded. Converting the
// source box's widget text, which every click used to do, is shown too. Node.js's RegExp
// over the same page, if node is there, is the peer for the matching.
//
// Each step is timed in every round; the figures are the median and the lowest and
// highest of the rounds.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_window_match_run [matches] [rounds]
#include <QApplication>
#include <QPlainTextEdit>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/match_rows.h"
#include "match/match_run.h"
#include "match/regex_object.h"
#include "text/codepage.h"
#include "ui/application.h"
#include "ui/qt_text.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A page of table rows, each with a name (Chinese) and a price: one match per row.
std::string make_page(int rows) {
    const std::string name = xlt::text::utf8_to_gbk("苹果");
    std::string page = "<html><body><table>\r\n";
    for (int i = 0; i < rows; ++i) {
        page += "<tr><td class=n>" + name + std::to_string(i % 977) + "</td><td class=p>" +
                std::to_string(10 + i % 90) + "." + std::to_string(i % 10) + "</td></tr>\r\n";
    }
    page += "</table></body></html>\r\n";
    return page;
}

struct Figures {
    std::vector<double> ms;
    void add(double value) { ms.push_back(value); }
    double median() const {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        return n == 0 ? 0 : n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double low() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
    double high() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

void print(const char* what, const Figures& f, const char* after = "") {
    std::printf("  %-34s %7.1f ms  (%.1f-%.1f)%s\n", what, f.median(), f.low(), f.high(), after);
}

// The columns of a run, set as the command sets them, and then `fill`, then drawn.
template <typename Fill>
void fill_list(xlt::app::MainWindow& window, const xlt::match::MatchRunOutcome& outcome,
               Fill fill) {
    xlt::ui::ReportList& list = window.超级列表框_匹配结果;
    list.begin_update();
    list.delete_all_rows();
    std::vector<xlt::ui::Column> columns;
    for (const auto& c : xlt::match::base_result_columns()) {
        columns.push_back({c.title, c.width, xlt::ui::Align::left});
    }
    for (const auto& c : xlt::match::group_columns(outcome.group_count)) {
        columns.push_back({c.title, c.width, xlt::ui::Align::left});
    }
    list.set_columns(columns);
    fill(list);
    list.end_update();
    QApplication::processEvents();
}

// The list's part of the command: it takes the run's matches and draws its first screen.
double show_run(xlt::app::MainWindow& window, const xlt::match::RegexObject& regex,
                const xlt::match::MatchRunOutcome& outcome) {
    const auto start = Clock::now();
    fill_list(window, outcome, [&](xlt::ui::ReportList& list) {
        list.show_rows(std::make_shared<xlt::app::MatchRows>(regex, outcome.match_count));
    });
    return ms_since(start);
}

// The list filled as it was before it read its cells on demand: every row made, then
// taken over and drawn.
double fill_held_rows(xlt::app::MainWindow& window, const xlt::match::RegexObject& regex,
                      const xlt::match::MatchRunOutcome& outcome) {
    const auto start = Clock::now();
    std::vector<std::vector<xlt::Text>> rows(static_cast<std::size_t>(outcome.match_count));
    for (std::int32_t i = 1; i <= outcome.match_count; ++i) {
        std::vector<xlt::Text>& cells = rows[static_cast<std::size_t>(i - 1)];
        cells.reserve(static_cast<std::size_t>(outcome.group_count) + 2);
        cells.push_back(std::to_string(i));
        cells.push_back(regex.match_text(i));
        for (std::int32_t k = 1; k <= outcome.group_count; ++k) {
            cells.push_back(regex.sub_match_text(i, k));
        }
    }
    fill_list(window, outcome,
              [&](xlt::ui::ReportList& list) { list.append_rows(std::move(rows)); });
    return ms_since(start);
}

const char* kExpression = R"(<td class=n>(.*?)</td><td class=p>([\d.]+)</td>)";

double node_peer_ms(const std::string& page_gbk) {
    if (std::system("node --version >/dev/null 2>&1") != 0) {
        return -1;
    }
    const auto dir = std::filesystem::temp_directory_path();
    const auto page_path = dir / "xlt-bench-page.html";
    const auto script_path = dir / "xlt-bench-peer.js";
    std::ofstream(page_path, std::ios::binary) << xlt::text::gbk_to_utf8(page_gbk);
    std::ofstream(script_path) << R"(
const fs = require('fs');
const text = fs.readFileSync(process.argv[2], 'utf8');
const re = new RegExp(process.argv[3], 'gi');
const t0 = process.hrtime.bigint();
let rows = 0, chars = 0;
for (const m of text.matchAll(re)) { rows++; chars += m[0].length + m[1].length + m[2].length; }
console.log(Number(process.hrtime.bigint() - t0) / 1e6, rows, chars);
)";
    const std::string command = "node " + script_path.string() + " " + page_path.string() + " '" +
                                kExpression + "' > " + (dir / "xlt-bench-out").string();
    double ms = -1;
    if (std::system(command.c_str()) == 0) {
        std::ifstream(dir / "xlt-bench-out") >> ms;
    }
    std::filesystem::remove(page_path);
    std::filesystem::remove(script_path);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = std::max(argc > 2 ? std::atoi(argv[2]) : 12, 1);
    xlt::ui::Application application(argc, argv);
    const auto run_dir = std::filesystem::temp_directory_path() / "xlt-bench-match-run";
    std::filesystem::create_directories(run_dir);

    const std::string page = make_page(rows);
    xlt::app::MainWindow window(run_dir);
    window.start();
    window.编辑框_表达式.set_text(kExpression);
    window.编辑框_源文本.set_text(page);
    QApplication::processEvents();

    Figures save, convert, match, read_back, held, shown, places_found, whole, rest, shaded;
    xlt::match::MatchRunOutcome outcome;
    std::size_t bytes = 0;
    std::size_t places = 0;
    std::size_t converted_bytes = 0;
    const auto* source_edit = qobject_cast<QPlainTextEdit*>(window.编辑框_源文本.widget());
    // One round more than counted: the first touches of fresh memory cost more than the
    // work itself on this kind of machine.
    for (int round = 0; round <= rounds; ++round) {
        const bool counted = round > 0;
        // The split, step by step as the command runs them.
        auto start = Clock::now();
        window.save_state_if_changed();
        const xlt::match::MatchRunInput input{window.编辑框_表达式.text(),
                                              window.编辑框_源文本.text(), false, false, true};
        const double save_ms = ms_since(start);
        start = Clock::now();
        const xlt::Text converted = xlt::ui::to_text_lines(source_edit->toPlainText());
        const double convert_ms = ms_since(start);
        converted_bytes = converted.size();
        start = Clock::now();
        xlt::match::RegexObject regex;
        outcome = xlt::match::run_expression(regex, input);
        const double match_ms = ms_since(start);
        start = Clock::now();
        bytes = 0;
        for (std::int32_t i = 1; i <= outcome.match_count; ++i) {
            bytes += regex.match_text(i).size();
            for (std::int32_t k = 1; k <= outcome.group_count; ++k) {
                bytes += regex.sub_match_text(i, k).size();
            }
        }
        const double read_back_ms = ms_since(start);
        start = Clock::now();
        places = regex.places().size();
        const double places_ms = ms_since(start);
        const double held_ms = fill_held_rows(window, regex, outcome);
        const double shown_ms = show_run(window, regex, outcome);
        // The list as a run leaves it, for the click that follows.
        window.run_match();
        window.wait_for_match();
        QApplication::processEvents();

        // The whole command, as the user runs it; the shading follows the drawn list.
        start = Clock::now();
        window.run_match();
        while (window.match_running()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        QApplication::processEvents();  // the list lays out and paints its first screen
        const double whole_ms = ms_since(start);
        window.wait_for_match();
        const double shaded_ms = ms_since(start);
        if (counted) {
            save.add(save_ms);
            convert.add(convert_ms);
            match.add(match_ms);
            read_back.add(read_back_ms);
            places_found.add(places_ms);
            held.add(held_ms);
            shown.add(shown_ms);
            whole.add(whole_ms);
            rest.add(whole_ms - save_ms - match_ms - shown_ms);
            shaded.add(shaded_ms);
        }
    }
    const double peer_ms = node_peer_ms(page);

    std::printf(
        "page %.1f MB, %d matches x %d groups (%zu bytes in them); median (low-high) of %d\n",
        page.size() / 1e6, outcome.match_count, outcome.group_count, bytes, rounds);
    print("click to filled list, drawn", whole);
    print("  texts checked and copied", save);
    print("  conversion + matching", match);
    print("  list takes the run, drawn", shown);
    print("  the rest: threads, shading cleared", rest);
    print("then the source shaded", shaded, " from the click");
    print("  the places of the matches", places_found);
    std::printf("  %zu places\n", places);
    std::printf("before, a list that held its cells:\n");
    print("  every match read back as GBK", read_back);
    print("  rows made, filled in, drawn", held);
    print("converting the source box", convert, " (each click did it before)");
    std::printf("  %zu bytes\n", converted_bytes);
    if (peer_ms >= 0) {
        std::printf("  peer: Node.js matchAll alone       %7.1f ms\n", peer_ms);
    }
    std::filesystem::remove_all(run_dir);
    return 0;
}

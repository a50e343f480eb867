// 编辑框_源文本 on the real window with large pages: a 5 MB page of 100,000 table rows,
// the same page as one single line (a minified page), and a 20 MB page. For each it
// measures what blocks the window: taking a page loaded in the background, the match
// run from the click to the drawn list (the longest single step the GUI thread takes),
// the shading from a successful run to the drawn box, scrolling a screen, typing a
// character and resizing the window. Peers, in the same run: the same box drawn and
// scrolled without shading, and a stock Qt plain-text box taking the same text on the
// GUI thread (for the one-line page a tenth of it: the whole would take minutes).
// Taking a page over, and start-up with the 20 MB page saved, are also run several
// times under an event-loop stall probe (a 1 ms timer): the longest the window went
// without answering, from the takeover until its old page is gone and it is drawn; its
// peer is a stock box taking a document filled on another thread. The click on 匹配 with
// a changed page is timed against its peer, the same state written on the GUI thread.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_window_source [runs]
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/state_files.h"
#include "text/codepage.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/qt_text.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string make_page(int rows, const char* line_break) {
    const std::string name = xlt::text::utf8_to_gbk("苹果");
    std::string page = "<html><body><table>";
    page += line_break;
    for (int i = 0; i < rows; ++i) {
        page += "<tr><td class=n>" + name + std::to_string(i % 977) + "</td><td class=p>" +
                std::to_string(10 + i % 90) + "." + std::to_string(i % 10) + "</td></tr>" +
                line_break;
    }
    page += "</table></body></html>";
    page += line_break;
    return page;
}

const char* kExpression = R"(<td class=n>(.*?)</td><td class=p>([\d.]+)</td>)";

// Handles events until `done`, and returns the longest single round of them: how long
// the window could not answer the user.
template <typename Done>
double longest_block_until(Done done) {
    double longest = 0;
    while (!done()) {
        const auto start = Clock::now();
        QApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, ms_since(start));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const auto start = Clock::now();
    QApplication::processEvents();
    return std::max(longest, ms_since(start));
}

// The longest the event loop went without turning (less the probe's own 1 ms) while
// `start` runs in it, and for `settle_ms` after it returned (the rounds that follow: a
// deferred deletion, the drawing).
// With `done`, the settling starts once it holds.
double longest_stall(const std::function<void()>& start, int settle_ms,
                     const std::function<bool()>& done = nullptr) {
    QEventLoop loop;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    auto last = Clock::now();
    double longest = 0;
    bool started = false;
    bool settling = false;
    const auto settle = [&] {
        settling = true;
        QTimer::singleShot(settle_ms, &loop, &QEventLoop::quit);
    };
    QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
        longest = std::max(longest, ms_since(last) - 1);
        last = Clock::now();
        if (started && !settling && done()) {
            settle();
        }
    });
    QTimer::singleShot(0, &loop, [&] {
        start();
        started = true;
        if (!done) {
            settle();
        }
    });
    probe.start();
    loop.exec();
    return std::max(longest, 0.0);
}

struct Spread {
    double median, best, worst;
};

Spread spread_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

void print_stalls(const char* what, const std::vector<double>& stalls) {
    const Spread s = spread_of(stalls);
    std::printf("  %-34s median %6.1f ms, best %6.1f, worst %6.1f  (%zu runs:", what, s.median,
                s.best, s.worst, stalls.size());
    for (const double v : stalls) {
        std::printf(" %.0f", v);
    }
    std::printf(")\n");
}

void repaint(QPlainTextEdit* edit) {
    edit->viewport()->repaint();
}

// Per screen: `screens` pages down from the top, each drawn.
double scroll_ms(QPlainTextEdit* edit, int screens) {
    QScrollBar* bar = edit->verticalScrollBar();
    bar->setValue(0);
    repaint(edit);
    const auto start = Clock::now();
    for (int i = 0; i < screens; ++i) {
        bar->setValue(bar->value() + bar->pageStep());
        repaint(edit);
    }
    return ms_since(start) / screens;
}

double type_ms(QPlainTextEdit* edit) {
    edit->moveCursor(QTextCursor::Start);
    edit->setFocus();
    const auto start = Clock::now();
    for (int i = 0; i < 5; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
        QApplication::sendEvent(edit, &press);
        repaint(edit);
    }
    return ms_since(start) / 5;
}

struct Page {
    const char* what;
    std::string text;
};

void measure(xlt::app::MainWindow& window, const Page& page, int runs) {
    auto* edit = qobject_cast<QPlainTextEdit*>(window.编辑框_源文本.widget());
    window.高级选择夹_主.set_current_page(1);
    window.高级选择夹_表达式匹配.set_current_page(1);
    window.编辑框_表达式.set_text(kExpression);
    QApplication::processEvents();
    std::printf("%s: %.1f MB\n", page.what, page.text.size() / 1e6);

    // Set on the GUI thread, as the start-up restore did with a page of any size.
    auto start = Clock::now();
    window.编辑框_源文本.set_text(page.text);
    repaint(edit);
    const double set_ms = ms_since(start);
    window.编辑框_源文本.set_text("");

    // Loading: read and laid out off the GUI thread as 本地文件 does, then taken over.
    start = Clock::now();
    std::unique_ptr<xlt::ui::PreparedText> prepared;
    const auto look = window.编辑框_源文本.look();
    std::thread([&] {
        prepared = std::make_unique<xlt::ui::PreparedText>(page.text, look);
    }).join();
    const double prepare_ms = ms_since(start);
    start = Clock::now();
    window.编辑框_源文本.set_text(std::move(*prepared));
    repaint(edit);
    const double take_ms = ms_since(start);
    std::printf("  load: prepared off the window      %8.1f ms\n", prepare_ms);
    std::printf("        taken over and drawn         %8.1f ms   (window blocked)\n", take_ms);
    std::printf("        set on the GUI thread        %8.1f ms   (start-up did so before)\n",
                set_ms);
    // As the window takes a page over, in a round of its event loop, replacing a page as
    // large: the old one is deleted and the box drawn in the rounds after.
    std::vector<double> stalls;
    for (int run = 0; run < runs; ++run) {
        std::unique_ptr<xlt::ui::PreparedText> next;
        std::thread([&] {
            next = std::make_unique<xlt::ui::PreparedText>(page.text, look);
        }).join();
        stalls.push_back(
            longest_stall([&] { window.编辑框_源文本.set_text(std::move(*next)); }, 1000));
    }
    print_stalls("takeover, longest block", stalls);

    // The click on 匹配 with a changed page: the comparison on the window, the state files
    // written off it. Peer: the same state copied and written on the GUI thread.
    std::vector<double> clicks, peers;
    for (int run = 0; run < runs; ++run) {
        std::unique_ptr<xlt::ui::PreparedText> next;
        std::thread([&] {
            next = std::make_unique<xlt::ui::PreparedText>(page.text + std::to_string(run), look);
        }).join();
        window.编辑框_源文本.set_text(std::move(*next));
        QApplication::processEvents();
        const auto click = Clock::now();
        window.run_match();
        clicks.push_back(ms_since(click));
        window.wait_for_match();
        window.wait_for_saving();
        const auto peer = Clock::now();
        const xlt::app::SavedState copy{window.编辑框_源文本.text(),
                                        window.编辑框_待生成文本.text(),
                                        window.编辑框_表达式.text(),
                                        {}};
        xlt::app::write_state(window.run_directory(), copy);
        peers.push_back(ms_since(peer));
    }
    print_stalls("click with the page changed", clicks);
    print_stalls("peer: state written on the window", peers);

    // The match run from the click, as the user starts it.
    start = Clock::now();
    window.run_match();
    const double click_ms = ms_since(start);
    const double longest = longest_block_until([&] { return !window.match_running(); });
    const double whole_ms = ms_since(start);
    std::printf(
        "  match: click to drawn list         %8.1f ms   (longest block %.1f ms, click "
        "%.1f ms)\n",
        whole_ms, std::max(longest, click_ms), click_ms);

    // From the successful run to the shaded, drawn box: the places are found off the
    // window once the list is drawn, then the source page is shown.
    start = Clock::now();
    window.wait_for_match();
    const double places_ms = ms_since(start);
    window.高级选择夹_表达式匹配.set_current_page(1);
    QApplication::processEvents();
    start = Clock::now();
    repaint(edit);
    const double shaded_draw_ms = ms_since(start);
    std::printf("  shading: places found after it     %8.1f ms   (off the window)\n", places_ms);
    std::printf("           box drawn                 %8.1f ms   (%zu shades on screen)\n",
                shaded_draw_ms, static_cast<std::size_t>(edit->extraSelections().size()));
    const double scroll_shaded = scroll_ms(edit, 50);
    edit->setExtraSelections({});  // the peer: the same box without its shading
    const auto plain_start = Clock::now();
    repaint(edit);
    const double plain_draw_ms = ms_since(plain_start);
    std::printf("           peer: drawn unshaded      %8.1f ms\n", plain_draw_ms);
    std::printf("  scroll a screen, shaded            %8.2f ms\n", scroll_shaded);

    // Its peer scrolls with the shading gone (an edit takes it away).
    window.编辑框_源文本.on_change();
    std::printf("           peer: unshaded            %8.2f ms\n", scroll_ms(edit, 50));
    std::printf("  type a character                   %8.2f ms\n", type_ms(edit));
    start = Clock::now();
    window.窗口.set_outer_size(window.窗口.outer_width() + 40, window.窗口.outer_height());
    repaint(edit);
    std::printf("  widen the window                   %8.1f ms\n", ms_since(start));
    window.窗口.set_outer_size(window.窗口.outer_width() - 40, window.窗口.outer_height());
}

// The stock box: Qt's plain-text edit taking `text` on the GUI thread, and drawn.
void measure_stock(const char* what, const std::string& text, QWidget* parent) {
    QPlainTextEdit stock(parent);
    stock.setGeometry(0, 0, 656, 344);
    stock.show();
    const QString q = xlt::ui::to_qstring_lines(text);
    const auto start = Clock::now();
    stock.setPlainText(q);
    repaint(&stock);
    const double take_ms = ms_since(start);
    std::printf(
        "  peer: stock box, %-18s %8.1f ms to take and draw, %.1f ms to type a "
        "character\n",
        what, take_ms, type_ms(&stock));
}

// The takeover's peer: a stock Qt plain-text box taking a document filled on another
// thread, the box's font and options set on it on the GUI thread, its old one deleted
// later; over a page as large.
void measure_stock_takeover(const std::string& text, QWidget* parent, int runs) {
    QPlainTextEdit stock(parent);
    stock.setGeometry(0, 0, 656, 344);
    stock.show();
    const QString lines = xlt::ui::to_qstring_lines(text);
    std::vector<double> stalls;
    for (int run = 0; run <= runs; ++run) {  // the first one replaces the empty document
        QTextDocument* document = nullptr;
        std::thread([&] {
            document = new QTextDocument;
            document->setDocumentLayout(new QPlainTextDocumentLayout(document));
            document->setPlainText(lines);
            document->moveToThread(QApplication::instance()->thread());
        }).join();
        const double stall = longest_stall(
            [&] {
                QTextDocument* old = stock.document();
                document->setDefaultFont(old->defaultFont());
                document->setDefaultTextOption(old->defaultTextOption());
                const bool taken_earlier = old->parent() == &stock;
                stock.setDocument(document);
                document->setParent(&stock);
                if (taken_earlier) {
                    old->deleteLater();
                }
            },
            1000);
        if (run > 0) {
            stalls.push_back(stall);
        }
    }
    print_stalls("peer: stock box taking it over", stalls);
}

}  // namespace

// Start-up with `page` saved as the source: the window shown, the page laid out off the
// GUI thread and taken over; then the page 源文本 shown for the first time.
void measure_startup(const Page& page, const std::filesystem::path& run_dir, int runs) {
    std::printf("start-up with the %s saved: %.1f MB\n", page.what, page.text.size() / 1e6);
    std::filesystem::create_directories(run_dir);
    std::ofstream(run_dir / xlt::app::kSourceFile, std::ios::binary) << page.text;
    std::vector<double> restoring, showing;
    for (int run = 0; run < runs; ++run) {
        std::unique_ptr<xlt::app::MainWindow> window;
        restoring.push_back(longest_stall(
            [&] {
                window = std::make_unique<xlt::app::MainWindow>(run_dir);
                window->start();
            },
            500, [&] { return window->编辑框_源文本.enabled(); }));
        showing.push_back(longest_stall(
            [&] {
                window->高级选择夹_主.set_current_page(1);
                window->高级选择夹_表达式匹配.set_current_page(1);
            },
            1000));
        if (window->编辑框_源文本.text() != page.text) {
            std::printf("  the box does not hold the saved page\n");
        }
    }
    print_stalls("start to page taken, longest block", restoring);
    print_stalls("page 源文本 first shown", showing);
    std::filesystem::remove_all(run_dir);
}

int main(int argc, char** argv) {
    xlt::ui::Application application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const auto run_dir = std::filesystem::temp_directory_path() / "xlt-bench-source";
    std::filesystem::create_directories(run_dir);
    xlt::app::MainWindow window(run_dir);
    window.start();

    const Page lines{"page of 100,000 lines", make_page(100000, "\r\n")};
    const Page one_line{"the same page as one line", make_page(100000, "")};
    const Page big{"page of 400,000 lines", make_page(400000, "\r\n")};
    for (const Page* page : {&lines, &one_line, &big}) {
        measure(window, *page, runs);
        if (page == &lines) {
            measure_stock("the same page", page->text, window.窗口.widget());
        } else if (page == &big) {
            measure_stock_takeover(page->text, window.窗口.widget(), runs);
        } else if (page == &one_line) {
            measure_stock("a tenth of it", page->text.substr(0, page->text.size() / 10),
                          window.窗口.widget());
        }
    }
    std::filesystem::remove_all(run_dir);
    measure_startup(big, std::filesystem::temp_directory_path() / "xlt-bench-startup", runs);
    return 0;
}

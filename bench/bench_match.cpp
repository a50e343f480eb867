// Benchmark of the match engine against Node.js's RegExp on the same workloads: a
// 5 MB HTML page with Chinese text (generated the same way every run) and the
// patterns below. Our side goes through RegexObject as the window's match run does:
// GBK in, every match and group read back as GBK. Node.js runs the same patterns with
// flags "gi" over the page as a JavaScript string, reading every match and group.
// Prints the best of several rounds per workload, the ratio Node.js / ours (above 1
// means ours is faster) and the geometric mean of the ratios. Both sides run on each
// processor in turn and keep their best: virtual processors can differ in speed (one
// seen here ran memory-bound loops twice as slowly as the other), and a ratio should
// not depend on where each side happens to land. On a large page our match engine
// also uses a second thread, which runs wherever the system puts it.
//
// usage: bench_match [ROUNDS] [--save-page FILE]   (needs `node` on the PATH for the peer;
// --save-page writes the GBK page for a closer look)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <sched.h>
#include <unistd.h>

#include "match/regex_object.h"
#include "match_workloads.h"
#include "text/codepage.h"

namespace {

using namespace xlt::bench;

std::vector<Workload> kWorkloads = match_workloads();

struct Measured {
    int count = 0;
    int groups = 0;
    double ms = 0;
};

Measured run_ours(const xlt::Text& pattern, const xlt::Text& page, int rounds) {
    Measured best;
    best.ms = 1e300;
    std::size_t sink = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        xlt::match::RegexObject re;
        // The window's defaults: ignore-case, single-line, global, quote substitution,
        // and its time limit (the checks of the deadline are part of the cost).
        re.create(pattern, page, false, false, true, true,
                  xlt::regex::RunBudget(std::chrono::seconds(5)));
        const int n = re.match_count();
        const int m = re.sub_match_count();
        for (int i = 1; i <= n; ++i) {
            sink += re.match_text(i).size();
            for (int k = 1; k <= m; ++k) {
                sink += re.sub_match_text(i, k).size();
            }
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        best.count = n;
        best.groups = m;
        best.ms = std::min(best.ms, ms);
    }
    if (sink == 1) {
        std::puts("");
    }
    return best;
}

// The processors this process may run on.
std::vector<int> usable_processors() {
    std::vector<int> out;
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &cpus)) {
                out.push_back(cpu);
            }
        }
    }
    return out;
}

// Keeps the calling thread on processor `cpu`, or lets it run on any usable one (-1).
void pin_this_thread(int cpu) {
    static const std::vector<int> all = usable_processors();
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int c : all) {
        if (cpu < 0 || c == cpu) {
            CPU_SET(c, &set);
        }
    }
    if (!all.empty()) {
        sched_setaffinity(0, sizeof set, &set);
    }
}

std::string json_string(const std::string& utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    std::string save_page;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--save-page" && i + 1 < argc) {
            save_page = argv[++i];
        } else {
            rounds = std::max(1, std::atoi(argv[i]));
        }
    }
    const std::string page_utf8 = make_page_utf8(5 * 1024 * 1024);
    const xlt::Text page = xlt::text::utf8_to_gbk(page_utf8);
    if (!save_page.empty()) {
        std::ofstream(save_page, std::ios::binary) << page;
    }
    kWorkloads.back().pattern = generated_pattern(page_utf8);
    std::printf("generated expression: %s\n", kWorkloads.back().pattern.c_str());
    std::printf("page: %zu GBK bytes, %zu UTF-16 units; best of %d rounds\n", page.size(),
                xlt::text::to_utf16(page, xlt::text::kGbk).size(), rounds);

    // Ours, like Node.js below, runs with this thread on each processor in turn and keeps
    // its best per workload. A first round, unpinned, starts the match engine's helper
    // thread, which stays free to run anywhere.
    const std::vector<int> processors = usable_processors();
    run_ours(xlt::text::utf8_to_gbk(kWorkloads.front().pattern), page, 1);
    std::vector<Measured> ours(kWorkloads.size());
    for (const int cpu : processors.empty() ? std::vector<int>{-1} : processors) {
        pin_this_thread(cpu);
        for (std::size_t i = 0; i < kWorkloads.size(); ++i) {
            const Measured m =
                run_ours(xlt::text::utf8_to_gbk(kWorkloads[i].pattern), page, rounds);
            if (ours[i].ms == 0 || m.ms < ours[i].ms) {
                ours[i] = m;
            }
        }
    }
    pin_this_thread(-1);

    // The peer: same page and patterns through Node.js.
    std::vector<Measured> node(kWorkloads.size());
    bool have_node = false;
    const auto dir =
        std::filesystem::temp_directory_path() / ("xlt-bench-match-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream(dir / "page.html", std::ios::binary) << page_utf8;
        std::ofstream patterns(dir / "patterns.json", std::ios::binary);
        patterns << "[";
        for (std::size_t i = 0; i < kWorkloads.size(); ++i) {
            patterns << (i ? "," : "") << json_string(kWorkloads[i].pattern);
        }
        patterns << "]";
    }
    const std::string script =
        (std::filesystem::path(__FILE__).parent_path() / "bench_match.js").string();
    const std::string node_command =
        "timeout 300 node '" + script + "' '" + (dir / "page.html").string() + "' '" +
        (dir / "patterns.json").string() + "' " + std::to_string(rounds);
    // Node.js runs once on each processor and keeps its best time per workload.
    std::vector<std::string> commands;
    if (std::system("taskset -V >/dev/null 2>&1") == 0) {
        for (const int cpu : processors) {
            commands.push_back("taskset -c " + std::to_string(cpu) + " " + node_command);
        }
    }
    if (commands.empty()) {
        commands = {node_command, node_command};
    }
    for (const std::string& command : commands) {
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            continue;
        }
        char line[256];
        while (std::fgets(line, sizeof line, pipe)) {
            std::istringstream fields(line);
            std::size_t index = 0;
            Measured m;
            if (fields >> index >> m.count >> m.groups >> m.ms && index < node.size()) {
                if (node[index].ms == 0 || m.ms < node[index].ms) {
                    node[index] = m;
                }
                have_node = true;
            }
        }
        pclose(pipe);
    }
    std::filesystem::remove_all(dir);
    if (!have_node) {
        std::printf("node did not run (%s): only our figures are shown\n", node_command.c_str());
    }

    std::printf("%-12s %9s %6s %10s %10s %8s\n", "workload", "matches", "groups", "ours ms",
                "node ms", "ratio");
    double log_sum = 0;
    for (std::size_t i = 0; i < kWorkloads.size(); ++i) {
        const double ratio = have_node ? node[i].ms / ours[i].ms : 0;
        log_sum += have_node ? std::log(ratio) : 0;
        const std::string note =
            have_node && (node[i].count != ours[i].count || node[i].groups != ours[i].groups)
                ? "  (node found " + std::to_string(node[i].count) + " matches)"
                : "";
        std::printf("%-12s %9d %6d %10.2f %10.2f %8.2f%s\n", kWorkloads[i].name, ours[i].count,
                    ours[i].groups, ours[i].ms, node[i].ms, ratio, note.c_str());
    }
    if (have_node) {
        std::printf("geometric mean of node/ours: %.2f\n", std::exp(log_sum / kWorkloads.size()));
    }
    return 0;
}

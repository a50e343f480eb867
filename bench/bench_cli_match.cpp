// The whole job as a user runs it, process against process: `xilitong-cli match` reading
// bench_match's 5 MB page from a UTF-8 file and printing every match and group as JSON,
// beside Node.js doing the same (bench_cli_match.js) and beside plain_pcre2_match, the
// straightforward program (UTF-8 decoded by hand, PCRE2-16 JIT, the same JSON). The
// command reading the same page as a GBK file shows what the UTF-8 conversion costs.
// Every round runs each workload once on each side, in turn; each side's figure is its
// median over the rounds, each ratio (peer / ours, above 1 means ours is faster) the ratio
// of medians, with the lowest and highest ratio of single rounds beside it. Output goes to
// a file, as when a script keeps it.
//
// usage: bench_cli_match [ROUNDS] [--cli PROGRAM] [--other PROGRAM]
// 7 rounds unless given; needs `node` on the PATH for that peer. --cli measures another
// build of the command; --other adds one more build of it as a peer ("other"), to see a
// change of ours before and after in one run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "match_workloads.h"
#include "text/codepage.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace xlt::bench;

struct Side {
    const char* name;
    std::vector<std::string> command;  // {} is filled with the pattern file
    bool gbk = false;
};

// Runs `argv` with its output into `out_path`; the wall time in ms, or -1 on failure.
double run_ms(const std::vector<std::string>& argv, const std::string& out_path) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

// The "count" of a JSON answer, or -1.
long count_in(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(256, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    const std::size_t at = head.find("\"count\":");
    return at == std::string::npos ? -1 : std::strtol(head.c_str() + at + 8, nullptr, 10);
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    std::string cli = XLT_CLI;
    std::string other;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--cli" && i + 1 < argc) {
            cli = argv[++i];
        } else if (std::string(argv[i]) == "--other" && i + 1 < argc) {
            other = argv[++i];
        } else {
            rounds = std::max(1, std::atoi(argv[i]));
        }
    }
    std::vector<Workload> workloads = match_workloads();
    const std::string page_utf8 = make_page_utf8(5 * 1024 * 1024);
    workloads.back().pattern = generated_pattern(page_utf8);

    const fs::path dir = fs::temp_directory_path() / ("xlt-bench-cli-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string page = (dir / "page.html").string();
    const std::string page_gbk = (dir / "page-gbk.html").string();
    std::ofstream(page, std::ios::binary) << page_utf8;
    std::ofstream(page_gbk, std::ios::binary) << xlt::text::utf8_to_gbk(page_utf8);
    for (std::size_t w = 0; w < workloads.size(); ++w) {
        std::ofstream(dir / ("p" + std::to_string(w)), std::ios::binary) << workloads[w].pattern;
        std::ofstream(dir / ("p" + std::to_string(w) + "-gbk"), std::ios::binary)
            << xlt::text::utf8_to_gbk(workloads[w].pattern);
    }

    const std::string script = (fs::path(__FILE__).parent_path() / "bench_cli_match.js").string();
    const bool have_node = std::system("node --version >/dev/null 2>&1") == 0;
    std::vector<Side> sides = {
        {"ours", {cli, "match", "--pattern-file", "{}", "--source-file", page}},
        {"ours GBK",
         {XLT_CLI, "match", "--encoding", "gbk", "--pattern-file", "{}", "--source-file", page_gbk},
         true},
        {"plain", {XLT_PLAIN, "{}", page}},
    };
    if (!other.empty()) {
        sides.push_back({"other", {other, "match", "--pattern-file", "{}", "--source-file", page}});
    }
    if (have_node) {
        sides.push_back({"node", {"node", script, "{}", page}});
    } else {
        std::printf("node is not on the PATH: only the other sides are shown\n");
    }
    std::printf("page: %zu bytes of UTF-8; %d rounds, medians in ms\n", page_utf8.size(), rounds);

    // times[w][s][round]
    std::vector<std::vector<std::vector<double>>> times(
        workloads.size(), std::vector<std::vector<double>>(sides.size()));
    std::vector<std::vector<long>> counts(workloads.size(), std::vector<long>(sides.size(), -1));
    std::vector<bool> same_json(sides.size(), true);
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t w = 0; w < workloads.size(); ++w) {
            for (std::size_t k = 0; k < sides.size(); ++k) {
                const std::size_t s = (k + r + w) % sides.size();  // each side in every place
                std::vector<std::string> command = sides[s].command;
                for (std::string& a : command) {
                    if (a == "{}") {
                        a = (dir / ("p" + std::to_string(w) + (sides[s].gbk ? "-gbk" : "")))
                                .string();
                    }
                }
                const std::string out = (dir / ("out" + std::to_string(s))).string();
                const double ms = run_ms(command, out);
                if (ms < 0) {
                    std::printf("%s failed on %s\n", sides[s].name, workloads[w].name);
                    return 1;
                }
                times[w][s].push_back(ms);
                if (r == 0) {
                    counts[w][s] = count_in(out);
                }
            }
            if (r == 0) {
                // The plain program's JSON is the command's, byte for byte, where both
                // read the page alike.
                const std::string ours = file_bytes((dir / "out0").string());
                for (std::size_t s = 1; s < sides.size(); ++s) {
                    if (!sides[s].gbk && sides[s].name != std::string("node") &&
                        file_bytes((dir / ("out" + std::to_string(s))).string()) != ours) {
                        same_json[s] = false;
                    }
                }
            }
        }
    }
    fs::remove_all(dir);

    std::printf("%-12s %8s", "workload", "matches");
    for (const Side& side : sides) {
        std::printf(" %9s", side.name);
    }
    for (std::size_t s = 1; s < sides.size(); ++s) {
        std::printf("   %s/ours (range)", sides[s].name);
    }
    std::printf("\n");
    std::vector<double> log_sum(sides.size(), 0);
    std::vector<std::vector<double>> log_round(sides.size(), std::vector<double>(rounds, 0));
    for (std::size_t w = 0; w < workloads.size(); ++w) {
        std::printf("%-12s %8ld", workloads[w].name, counts[w][0]);
        for (std::size_t s = 0; s < sides.size(); ++s) {
            std::printf(" %9.1f", median(times[w][s]));
        }
        for (std::size_t s = 1; s < sides.size(); ++s) {
            const double ratio = median(times[w][s]) / median(times[w][0]);
            double low = 1e300;
            double high = 0;
            for (int r = 0; r < rounds; ++r) {
                const double one = times[w][s][r] / times[w][0][r];
                low = std::min(low, one);
                high = std::max(high, one);
                log_round[s][r] += std::log(one);
            }
            log_sum[s] += std::log(ratio);
            std::printf("   %5.2f (%.2f-%.2f)", ratio, low, high);
        }
        for (std::size_t s = 1; s < sides.size(); ++s) {
            if (counts[w][s] != counts[w][0]) {
                std::printf("  [%s found %ld]", sides[s].name, counts[w][s]);
            }
        }
        std::printf("\n");
    }
    for (std::size_t s = 1; s < sides.size(); ++s) {
        double low = 1e300;
        double high = 0;
        for (int r = 0; r < rounds; ++r) {
            const double one = std::exp(log_round[s][r] / workloads.size());
            low = std::min(low, one);
            high = std::max(high, one);
        }
        std::printf("geometric mean of %s/ours: %.2f (single rounds %.2f-%.2f)%s\n", sides[s].name,
                    std::exp(log_sum[s] / workloads.size()), low, high,
                    !sides[s].gbk && sides[s].name != std::string("node") && !same_json[s]
                        ? "; its JSON differs from ours"
                        : "");
    }
    return 0;
}

// The whole job as a user runs it, process against process: `xilitong-cli match` reading
// bench_match's 5 MB page from a UTF-8 file and printing every match and group as JSON,
// beside plain_pcre2_match, the straightforward program (the file read once, UTF-8 decoded
// to UTF-16 in one pass, PCRE2-16 JIT, the same JSON in one growing buffer, no threads),
// on the seven workloads, then the first of them on a 100 MB page. The command reading the
// same page as a GBK file shows what the UTF-8 conversion costs.
//
// Every round runs each workload once on each side, in turn. Each side's figure is its
// fastest run and its smallest peak resident memory over the rounds (the least disturbed
// by the rest of the machine); each time ratio (peer / ours, above 1 means ours is faster)
// is the ratio of the fastest runs, with the lowest and highest ratio of single rounds
// beside it; each memory ratio is ours / peer (below 1 means ours needs less). Output
// goes to a file, as when a script keeps it.
//
// usage: bench_cli_match [ROUNDS] [--cli PROGRAM] [--other PROGRAM] [--node] [--busy]
//                        [--no-big] [--keep DIR]
// 7 rounds unless given. --cli measures another build of the command; --other adds one
// more build of it as a peer ("other"), to see a change of ours before and after in one
// run. --node adds Node.js doing the same (bench_cli_match.js; `node` on the PATH).
// --busy keeps one processor busy with a second process throughout, as on a machine that
// is doing something else. --no-big leaves out the 100 MB page. --keep writes the pages
// and patterns to DIR and leaves them there, to run a side alone (under a profiler, say).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

#include "match_workloads.h"
#include "text/codepage.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace xlt::bench;

struct Side {
    const char* name;
    std::vector<std::string> command;  // {p} is the pattern file, {s} the page
    bool gbk = false;
    bool same_json = true;  // compared with ours byte for byte
};

struct Run {
    double ms = -1;  // -1: failed
    double rss_mb = 0;
};

// Runs `argv` with its output into `out_path`: its wall time and peak resident memory.
Run run_here(const std::vector<std::string>& argv, const std::string& out_path) {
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
    Run result;
    if (spawned != 0) {
        return result;
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        result.ms = ms;
        result.rss_mb = static_cast<double>(usage.ru_maxrss) / 1024;  // KiB on Linux
    }
    return result;
}

// Starts the programs from a small process forked before the pages are made: a child
// counts the peak memory of the process it was started from (Linux carries it over the
// exec), so this one, holding a 100 MB page, would hide theirs.
class Launcher {
public:
    Launcher() {
        int to[2];
        int from[2];
        if (pipe(to) != 0 || pipe(from) != 0) {
            std::abort();
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(to[1]);
            close(from[0]);
            serve(to[0], from[1]);
            _exit(0);
        }
        close(to[0]);
        close(from[1]);
        to_ = to[1];
        from_ = from[0];
    }
    ~Launcher() {
        close(to_);
        close(from_);
        waitpid(pid_, nullptr, 0);
    }

    Run run(const std::vector<std::string>& argv, const std::string& out_path) {
        std::string request = out_path + '\0';
        for (const std::string& a : argv) {
            request += a + '\0';
        }
        const std::size_t n = request.size();
        Run result;
        if (!write_all(to_, &n, sizeof n) || !write_all(to_, request.data(), n) ||
            !read_all(from_, &result, sizeof result)) {
            return {};
        }
        return result;
    }

private:
    // Moves all `n` bytes through `io` (read or write), a part at a time.
    template <typename Io, typename Data>
    static bool all(Io io, int fd, Data* data, std::size_t n) {
        auto* p =
            reinterpret_cast<std::conditional_t<std::is_const_v<Data>, const char, char>*>(data);
        while (n > 0) {
            const ssize_t done = io(fd, p, n);
            if (done <= 0) {
                return false;
            }
            p += done;
            n -= static_cast<std::size_t>(done);
        }
        return true;
    }
    static bool write_all(int fd, const void* data, std::size_t n) {
        return all(::write, fd, data, n);
    }
    static bool read_all(int fd, void* data, std::size_t n) { return all(::read, fd, data, n); }
    static void serve(int in, int out) {
        std::size_t n = 0;
        while (read_all(in, &n, sizeof n)) {
            std::string request(n, '\0');
            if (!read_all(in, request.data(), n)) {
                return;
            }
            std::vector<std::string> parts;
            for (std::size_t at = 0; at < n;) {
                const std::size_t end = request.find('\0', at);
                parts.push_back(request.substr(at, end - at));
                at = end + 1;
            }
            const std::vector<std::string> argv(parts.begin() + 1, parts.end());
            const Run result = run_here(argv, parts[0]);
            if (!write_all(out, &result, sizeof result)) {
                return;
            }
        }
    }

    pid_t pid_ = 0;
    int to_ = -1;
    int from_ = -1;
};

// The "count" of a JSON answer, or -1.
long count_in(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(256, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    const std::size_t at = head.find("\"count\":");
    return at == std::string::npos ? -1 : std::strtol(head.c_str() + at + 8, nullptr, 10);
}

bool same_files(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary);
    std::ifstream fb(b, std::ios::binary);
    std::vector<char> ba(1 << 20);
    std::vector<char> bb(1 << 20);
    while (fa && fb) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount() ||
            !std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) {
            return false;
        }
    }
    return !fa && !fb;
}

// A second process that keeps one processor busy until it is stopped.
pid_t start_busy_process() {
    const pid_t pid = fork();
    if (pid == 0) {
        volatile unsigned long spin = 0;
        for (;;) {
            spin = spin + 1;
        }
    }
    return pid;
}

struct Job {
    std::string name;
    std::string pattern;  // UTF-8
    bool big = false;     // on the 100 MB page
};

}  // namespace

int main(int argc, char** argv) {
    Launcher launcher;  // first, while this process is small
    int rounds = 7;
    std::string cli = XLT_CLI;
    std::string other;
    std::string keep;
    bool with_node = false;
    bool busy = false;
    bool big = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--cli" && i + 1 < argc) {
            cli = argv[++i];
        } else if (a == "--other" && i + 1 < argc) {
            other = argv[++i];
        } else if (a == "--keep" && i + 1 < argc) {
            keep = argv[++i];
        } else if (a == "--node") {
            with_node = true;
        } else if (a == "--busy") {
            busy = true;
        } else if (a == "--no-big") {
            big = false;
        } else {
            rounds = std::max(1, std::atoi(argv[i]));
        }
    }
    std::vector<Job> jobs;
    for (const Workload& w : match_workloads()) {
        jobs.push_back({w.name, w.pattern});
    }
    const std::string page_utf8 = make_page_utf8(5 * 1024 * 1024);
    jobs.back().pattern = generated_pattern(page_utf8);
    constexpr std::size_t kBigBytes = std::size_t{100} << 20;
    if (big) {
        jobs.push_back({jobs.front().name + " 100M", jobs.front().pattern, true});
    }

    const fs::path dir =
        !keep.empty() ? fs::path(keep)
                      : fs::temp_directory_path() / ("xlt-bench-cli-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const auto page_path = [&](bool gbk, bool on_big) {
        return (dir / (std::string(on_big ? "big" : "page") + (gbk ? "-gbk" : "") + ".html"))
            .string();
    };
    std::ofstream(page_path(false, false), std::ios::binary) << page_utf8;
    std::ofstream(page_path(true, false), std::ios::binary) << xlt::text::utf8_to_gbk(page_utf8);
    std::size_t big_size = 0;
    if (big) {
        const std::string big_utf8 = make_page_utf8(kBigBytes);
        big_size = big_utf8.size();
        std::ofstream(page_path(false, true), std::ios::binary) << big_utf8;
        std::ofstream(page_path(true, true), std::ios::binary) << xlt::text::utf8_to_gbk(big_utf8);
    }
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        std::ofstream(dir / ("p" + std::to_string(j)), std::ios::binary) << jobs[j].pattern;
        std::ofstream(dir / ("p" + std::to_string(j) + "-gbk"), std::ios::binary)
            << xlt::text::utf8_to_gbk(jobs[j].pattern);
    }

    const bool have_node = with_node && std::system("node --version >/dev/null 2>&1") == 0;
    std::vector<Side> sides = {
        {"ours", {cli, "match", "--pattern-file", "{p}", "--source-file", "{s}"}},
        {"plain", {XLT_PLAIN, "{p}", "{s}"}},
        {"ours GBK",
         {cli, "match", "--encoding", "gbk", "--pattern-file", "{p}", "--source-file", "{s}"},
         true},
    };
    if (!other.empty()) {
        sides.push_back(
            {"other", {other, "match", "--pattern-file", "{p}", "--source-file", "{s}"}});
    }
    if (have_node) {
        sides.push_back({"node", {"node", XLT_NODE_SCRIPT, "{p}", "{s}"}});
    } else if (with_node) {
        std::printf("node is not on the PATH: only the other sides are shown\n");
    }
    const pid_t busy_pid = busy ? start_busy_process() : 0;
    std::printf("page: %zu bytes of UTF-8%s; %d rounds, fastest of them in ms%s\n",
                page_utf8.size(), big ? (", the big one " + std::to_string(big_size)).c_str() : "",
                rounds, busy ? "; one processor kept busy by another process" : "");

    // runs[j][s][round]
    std::vector<std::vector<std::vector<Run>>> runs(jobs.size(),
                                                    std::vector<std::vector<Run>>(sides.size()));
    std::vector<std::vector<long>> counts(jobs.size(), std::vector<long>(sides.size(), -1));
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            for (std::size_t k = 0; k < sides.size(); ++k) {
                const std::size_t s = (k + r + j) % sides.size();  // each side in every place
                if (jobs[j].big && sides[s].name == std::string("node")) {
                    continue;
                }
                std::vector<std::string> command = sides[s].command;
                for (std::string& a : command) {
                    if (a == "{p}") {
                        a = (dir / ("p" + std::to_string(j) + (sides[s].gbk ? "-gbk" : "")))
                                .string();
                    } else if (a == "{s}") {
                        a = page_path(sides[s].gbk, jobs[j].big);
                    }
                }
                const std::string out = (dir / ("out" + std::to_string(s))).string();
                const Run one = launcher.run(command, out);
                if (one.ms < 0) {
                    std::printf("%s failed on %s\n", sides[s].name, jobs[j].name.c_str());
                    if (busy_pid > 0) {
                        kill(busy_pid, SIGKILL);
                    }
                    return 1;
                }
                runs[j][s].push_back(one);
                if (r == 0) {
                    counts[j][s] = count_in(out);
                }
            }
            if (r == 0) {
                // The plain program's JSON is the command's, byte for byte, where both
                // read the page alike.
                for (std::size_t s = 1; s < sides.size(); ++s) {
                    if (!sides[s].gbk && sides[s].name != std::string("node") &&
                        !same_files((dir / "out0").string(),
                                    (dir / ("out" + std::to_string(s))).string())) {
                        sides[s].same_json = false;
                    }
                }
            }
        }
    }
    if (busy_pid > 0) {
        kill(busy_pid, SIGKILL);
        waitpid(busy_pid, nullptr, 0);
    }
    for (std::size_t s = 0; s < sides.size(); ++s) {
        fs::remove(dir / ("out" + std::to_string(s)));
    }
    if (keep.empty()) {
        fs::remove_all(dir);
    }

    const auto fastest = [](const std::vector<Run>& v) {
        double best = 1e300;
        for (const Run& one : v) {
            best = std::min(best, one.ms);
        }
        return best;
    };
    const auto least_memory = [](const std::vector<Run>& v) {
        double best = 1e300;
        for (const Run& one : v) {
            best = std::min(best, one.rss_mb);
        }
        return best;
    };
    std::printf("%-14s %8s", "workload", "matches");
    for (const Side& side : sides) {
        std::printf(" %9s", side.name);
    }
    for (std::size_t s = 1; s < sides.size(); ++s) {
        std::printf("  %s/ours (range)", sides[s].name);
    }
    std::printf("  |  peak MB:");
    for (const Side& side : sides) {
        std::printf(" %s", side.name);
    }
    std::printf("  ours/plain\n");
    std::vector<double> log_sum(sides.size(), 0);
    std::vector<double> log_rss(sides.size(), 0);
    std::vector<std::vector<double>> log_round(sides.size(), std::vector<double>(rounds, 0));
    std::vector<double> worst(sides.size(), 1e300);
    std::size_t small_jobs = 0;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        small_jobs += jobs[j].big ? 0 : 1;
        std::printf("%-14s %8ld", jobs[j].name.c_str(), counts[j][0]);
        for (std::size_t s = 0; s < sides.size(); ++s) {
            runs[j][s].empty() ? std::printf(" %9s", "-")
                               : std::printf(" %9.1f", fastest(runs[j][s]));
        }
        for (std::size_t s = 1; s < sides.size(); ++s) {
            if (runs[j][s].empty()) {
                std::printf("  %*s", static_cast<int>(std::string(sides[s].name).size()) + 17, "-");
                continue;
            }
            const double ratio = fastest(runs[j][s]) / fastest(runs[j][0]);
            double low = 1e300;
            double high = 0;
            for (int r = 0; r < rounds; ++r) {
                const double one = runs[j][s][r].ms / runs[j][0][r].ms;
                low = std::min(low, one);
                high = std::max(high, one);
                if (!jobs[j].big) {
                    log_round[s][r] += std::log(one);
                }
            }
            if (!jobs[j].big) {
                log_sum[s] += std::log(ratio);
                log_rss[s] += std::log(least_memory(runs[j][0]) / least_memory(runs[j][s]));
            }
            worst[s] = std::min(worst[s], ratio);
            std::printf("  %*.2f (%.2f-%.2f)",
                        static_cast<int>(std::string(sides[s].name).size()) + 1, ratio, low, high);
        }
        std::printf("  |          ");
        for (std::size_t s = 0; s < sides.size(); ++s) {
            runs[j][s].empty()
                ? std::printf(" %*s", static_cast<int>(std::string(sides[s].name).size()), "-")
                : std::printf(" %*.1f", static_cast<int>(std::string(sides[s].name).size()),
                              least_memory(runs[j][s]));
        }
        std::printf("  %10.2f", least_memory(runs[j][0]) / least_memory(runs[j][1]));
        if (jobs[j].big) {
            std::printf("  (ours %.2f bytes per input byte)",
                        least_memory(runs[j][0]) * 1024 * 1024 / static_cast<double>(big_size));
        }
        for (std::size_t s = 1; s < sides.size(); ++s) {
            if (!runs[j][s].empty() && counts[j][s] != counts[j][0]) {
                std::printf("  [%s found %ld]", sides[s].name, counts[j][s]);
            }
        }
        std::printf("\n");
    }
    for (std::size_t s = 1; s < sides.size(); ++s) {
        double low = 1e300;
        double high = 0;
        for (int r = 0; r < rounds; ++r) {
            const double one = std::exp(log_round[s][r] / static_cast<double>(small_jobs));
            low = std::min(low, one);
            high = std::max(high, one);
        }
        std::printf(
            "%s/ours over the %zu workloads of the 5 MB page: time %.2f in geometric mean "
            "(single rounds %.2f-%.2f), lowest %.2f of all; peak memory ours/%s %.2f%s\n",
            sides[s].name, small_jobs, std::exp(log_sum[s] / static_cast<double>(small_jobs)), low,
            high, worst[s], sides[s].name, std::exp(log_rss[s] / static_cast<double>(small_jobs)),
            !sides[s].same_json ? "; its JSON differs from ours" : "");
    }
    return 0;
}

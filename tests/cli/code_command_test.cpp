// Runs the real xilitong-cli binary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "text/codepage.h"

namespace {

// Holds one run's exit status, which stays -1 when the child did not exit normally, and everything
// the child wrote to standard output and standard error.
struct CliRun {
    int status = -1;
    std::string out, err;
};

// Reads until end of file or a read error, then closes the descriptor. End of file comes only
// after every copy of the pipe's write end is closed, including the child's.
std::string drain(int fd) {
    std::string data;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) {
        data.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return data;
}

// Runs xilitong-cli with `args`, standard input from `input_file` (or /dev/null).
CliRun run_cli(const std::vector<std::string>& args, const std::string& input_file = "/dev/null") {
    int out[2], err[2];
    // If a pipe cannot be made, the default CliRun comes back with status -1 and empty outputs, so
    // each test's status check fails.
    if (pipe(out) != 0 || pipe(err) != 0) {
        return {};
    }
    const pid_t pid = fork();
    // In the child, standard input becomes the input file, and standard output and error become
    // the pipes' write ends. The read ends are closed so the program does not hold them open.
    if (pid == 0) {
        const int in = open(input_file.c_str(), O_RDONLY);
        dup2(in, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        // argv[0] is the binary's own path and the first argument is always "code", so each test
        // here runs the code command. execv needs the nullptr pushed at the end.
        std::vector<char*> argv{const_cast<char*>(XLT_CLI), const_cast<char*>("code")};
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(XLT_CLI, argv.data());
        // Reached only if execv fails. _exit skips the stdio buffers copied from the parent, and
        // 127 is a status that no test expects.
        _exit(127);
    }
    // The parent must close its own write ends, or drain would never see end of file.
    close(out[1]);
    close(err[1]);
    CliRun r;
    // Reading standard error fully before standard output works only while the child never fills
    // one pipe while the parent waits on the other.
    r.err = drain(err[0]);  // both outputs are far below a pipe's capacity
    r.out = drain(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal reports -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Reads the fixture in binary so the bytes compare exactly. A missing file gives an empty string,
// which fails the comparison.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(XLT_FIXTURES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kExpression = "<span class=num>(\\d+)</span>";

TEST(CodeCommandTest, PrintsTheWholeCode) {
    const CliRun gbk =
        run_cli({"--library", "1", "--mode", "0", "--pattern", kExpression, "--encoding", "gbk"});
    EXPECT_EQ(gbk.status, 0) << gbk.err;
    EXPECT_EQ(gbk.out, fixture("codegen/regex_batch.txt"));

    // Both "--flag value" and "--flag=value" are accepted. Without --encoding the output is UTF-8,
    // so it is compared against the GBK fixture converted to UTF-8.
    const CliRun utf8 = run_cli({"--library=0", "--mode=1", "--pattern", kExpression});
    EXPECT_EQ(utf8.status, 0) << utf8.err;
    EXPECT_EQ(utf8.out, xlt::text::gbk_to_utf8(fixture("codegen/jingyi_single.txt")));
}

TEST(CodeCommandTest, QuotesFromAPatternFile) {
    const std::string path = testing::TempDir() + "xlt-code-pattern.txt";
    std::ofstream(path, std::ios::binary) << "href=\xE2\x80\x9C(.*?)\xE2\x80\x9D\n";  // “ ”
    // "--pattern-file -" reads the pattern from standard input, which run_cli points at the
    // temporary file.
    const CliRun r =
        run_cli({"--library", "0", "--mode", "0", "--pattern-file", "-", "--quotes"}, path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\xE2\x80\x9Chref=#\xE5\xBC\x95\xE5\x8F\xB7(.*?)#\xE5\xBC\x95\xE5\x8F\xB7"
                         "\xE2\x80\x9D, "),
              std::string::npos)
        << r.out;
    std::remove(path.c_str());
}

TEST(CodeCommandTest, OptionFlagsGoIntoTheCall) {
    struct Case {
        std::vector<std::string> flags;
        std::string library;
        std::string call;  // UTF-8
    };
    // Each case needs only a fragment of the output, found anywhere in it. For library "0",
    // --case-sensitive, --multiline and --no-global each change one of the call's truth values.
    // Library "1" writes different fragments for the same flags.
    const std::vector<Case> cases = {
        {{}, "0", "(“x”, 源文本, 假, 假, 真,真) ＝ 假)"},
        {{"--case-sensitive"}, "0", "(“x”, 源文本, 真, 假, 真,真) ＝ 假)"},
        {{"--multiline", "--no-global"}, "0", "(“x”, 源文本, 假, 真, 假,真) ＝ 假)"},
        {{"--case-sensitive", "--multiline"}, "1", "(“x”, 真) ＝ 假)\r\n"},
        {{"--multiline"}, "1", "局_正则.多行模式 ＝ 真\r\n"},
        {{"--no-global"}, "1", "(“x”, 假) ＝ 假)\r\n"},
    };
    for (const Case& c : cases) {
        // The pattern ends in CR LF, yet every expected fragment shows just x inside the quotes.
        std::vector<std::string> args = {"--library", c.library,   "--mode",
                                         "0",         "--pattern", "x\r\n"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const CliRun r = run_cli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.call), std::string::npos) << c.call << "\n" << r.out;
    }
}

TEST(CodeCommandTest, BadUsageAndInputAreRefused) {
    // Each case must end with status 2, no standard output and an error starting with
    // "xilitong-cli code: ". The cases cover no --mode, library 2, no pattern, two pattern
    // sources, an unreadable file, invalid UTF-8, an unknown encoding, an unknown flag and a flag
    // with no value.
    const std::vector<std::vector<std::string>> cases = {
        {"--library", "0", "--pattern", "x"},
        {"--library", "2", "--mode", "0", "--pattern", "x"},
        {"--library", "0", "--mode", "0"},
        {"--library", "0", "--mode", "0", "--pattern", "x", "--pattern-file", "-"},
        {"--library", "0", "--mode", "0", "--pattern-file", "/nonexistent/x"},
        {"--library", "0", "--mode", "0", "--pattern", "\xFF"},  // not UTF-8
        {"--library", "0", "--mode", "0", "--pattern", "x", "--encoding", "latin1"},
        {"--library", "0", "--mode", "0", "--pattern", "x", "--bogus"},
        {"--library"},
    };
    for (const auto& args : cases) {
        const CliRun r = run_cli(args);
        std::string line;
        for (const auto& a : args) {
            line += a + " ";
        }
        EXPECT_EQ(r.status, 2) << line;
        EXPECT_TRUE(r.out.empty()) << line;
        EXPECT_NE(r.err.find("xilitong-cli code: "), std::string::npos) << line;
    }
}

}  // namespace

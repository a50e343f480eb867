// The real xilitong-cli with its standard streams as a script may leave them: output to a
// full device or closed, input closed or unreadable. Each once ended with status 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

enum class Stream { null, closed, full, folder };

struct ChildRun {
    int status = -1;
    std::string err;
};

// Runs xilitong-cli with `args`, standard input and output as given, standard error kept.
ChildRun run_cli(const std::vector<std::string>& args, Stream in, Stream out) {
    int err[2];
    if (pipe(err) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const auto place = [](int fd, Stream how, int flags) {
            if (how == Stream::closed) {
                close(fd);
                return;
            }
            const char* path = how == Stream::full     ? "/dev/full"
                               : how == Stream::folder ? "/"
                                                       : "/dev/null";
            const int opened = open(path, how == Stream::folder ? O_RDONLY : flags);
            dup2(opened, fd);
            close(opened);
        };
        place(0, in, O_RDONLY);
        place(1, out, O_WRONLY);
        dup2(err[1], 2);
        close(err[0]);
        close(err[1]);
        std::vector<char*> argv{const_cast<char*>(XLT_CLI)};
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(XLT_CLI, argv.data());
        _exit(127);
    }
    close(err[1]);
    ChildRun r;
    char buffer[4096];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) {
        r.err.append(buffer, static_cast<std::size_t>(n));
    }
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

struct Case {
    std::string name;
    std::vector<std::string> args;
    Stream in, out;
    int status;
    std::string err;
};

TEST(ProgramStreams, OutputOrInputThatFailsIsAnError) {
    const std::string source = testing::TempDir() + "xlt-streams-source.txt";
    std::ofstream(source, std::ios::binary) << "abc";
    const std::vector<std::string> match = {"match", "--pattern", "b", "--source-file", source};
    const std::vector<std::string> from_input = {"match", "--pattern-file", "-", "--source-file",
                                                 source};
    const std::vector<Case> cases = {
        {"full", match, Stream::null, Stream::full, 1,
         "xilitong-cli: cannot write the output: No space left on device\n"},
        {"closed", match, Stream::null, Stream::closed, 1,
         "xilitong-cli: cannot write the output: standard output is closed\n"},
        {"version full",
         {"--version"},
         Stream::null,
         Stream::full,
         1,
         "xilitong-cli: cannot write the output: No space left on device\n"},
        {"help closed",
         {"generate", "--help"},
         Stream::null,
         Stream::closed,
         1,
         "xilitong-cli: cannot write the output: standard output is closed\n"},
        // A usage error keeps its status.
        {"usage", {"match"}, Stream::null, Stream::full, 2, ""},
        {"input closed", from_input, Stream::closed, Stream::null, 2,
         "xilitong-cli match: cannot read standard input: it is closed\n"},
        // Closed input is not taken over by the source file opened after it.
        {"source after closed input",
         {"match", "--pattern", "b", "--source-file", "-"},
         Stream::closed,
         Stream::null,
         2,
         "xilitong-cli match: cannot read standard input: it is closed\n"},
        {"input a folder", from_input, Stream::folder, Stream::null, 2,
         "xilitong-cli match: cannot read standard input: Is a directory\n"},
        {"fine", match, Stream::null, Stream::null, 0, ""},
    };
    for (const Case& c : cases) {
        const ChildRun r = run_cli(c.args, c.in, c.out);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        if (c.status != 2 || !c.err.empty()) {
            EXPECT_EQ(r.err, c.err) << c.name;
        }
    }
    std::remove(source.c_str());
}

}  // namespace

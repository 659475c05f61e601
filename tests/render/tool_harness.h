// Running talvo-render as a subprocess (on a pipe or a terminal).
#pragma once

#include "smf_builder.h"
#include "test_files.h"

#include <cerrno>
#include <cstdio>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace render_test {

// Inside single quotes the shell leaves everything but a single quote alone. That one closes the
// quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
inline std::string quoted(const std::string& arg) {
    std::string out = "'";
    for (char c : arg)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A status of -1 means the tool did not start or was ended by a signal.
struct ToolRun {
    int status = -1;    // exit status
    std::string output; // stdout and stderr together
};

inline ToolRun runTool(const std::vector<std::string>& args, const std::string& folder) {
    std::string command = "cd " + quoted(folder) + " && " + quoted(TALVO_RENDER_PATH);
    for (const std::string& a : args)
        command += " " + quoted(a);
    command += " 2>&1";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    // Comes after reading to the end of the output, so the tool is not blocked on a full pipe or
    // cut off by a closed one.
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The same with standard output and error on a pseudo-terminal, as in an interactive shell.
inline ToolRun runToolOnTerminal(const std::vector<std::string>& args, const std::string& folder) {
    ToolRun run;
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0)
        return run;
    if (child == 0) {
        // Borrows the strings in args; they stay valid until execv replaces the process image.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(TALVO_RENDER_PATH));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (chdir(folder.c_str()) == 0)
            execv(TALVO_RENDER_PATH, argv.data());
        // Leaves without the parent's exit handlers or a second flush of its copied stdio buffers.
        _exit(127);
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n > 0)
            run.output.append(buffer, std::size_t(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break; // EIO once the child has closed its side
    }
    close(terminal);
    int status = 0;
    // Reaps the child once its output is drained, which also makes the exit status available.
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A file that cannot be opened gives the same empty result as an empty one, so callers compare the
// size or content.
inline Bytes readBytes(const std::string& path) {
    Bytes bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(std::uint8_t(c));
        std::fclose(f);
    }
    return bytes;
}

} // namespace render_test

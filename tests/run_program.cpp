#include "run_program.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int temp_file()
{
    char name[] = "/tmp/run_program_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    unlink(name);
    return fd;
}

bool write_all(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string read_back(int fd)
{
    std::string text;
    char buffer[65536];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

// out_fd < 0 leaves the child without a standard output.
pid_t start(const std::string& path, const std::vector<std::string>& args, int in_fd, int out_fd,
            int err_fd, int spare_fd)
{
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    std::transform(args.begin(), args.end(), std::back_inserter(argv),
                   [](const std::string& arg) { return const_cast<char*>(arg.c_str()); });
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in_fd, 0);
        if (out_fd >= 0)
            dup2(out_fd, 1);
        else
            close(1);
        dup2(err_fd, 2);
        if (spare_fd >= 0)
            close(spare_fd);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// out_fd < 0: standard output is not read back.
RunResult finish(pid_t pid, int out_fd, int err_fd)
{
    RunResult result;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        throw std::runtime_error("wait4 failed");
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    result.max_rss_kib = usage.ru_maxrss;
    if (out_fd >= 0)
        result.out = read_back(out_fd);
    result.err = read_back(err_fd);
    return result;
}

} // namespace

RunResult run_program(const std::string& path, const std::string& input,
                      const std::vector<std::string>& args, Stdout where)
{
    const int in_fd = temp_file();
    if (!write_all(in_fd, input))
        throw std::runtime_error("write to temporary file failed");
    lseek(in_fd, 0, SEEK_SET);
    const int err_fd = temp_file();
    int out_fd = -1;
    if (where == Stdout::file)
        out_fd = temp_file();
    else if (where == Stdout::full_device)
        out_fd = open("/dev/full", O_WRONLY);
    else if (where == Stdout::with_stderr)
        out_fd = dup(err_fd);
    const pid_t pid = start(path, args, in_fd, out_fd, err_fd, -1);
    close(in_fd);
    if (where != Stdout::file && out_fd >= 0) {
        close(out_fd);
        out_fd = -1;
    }
    return finish(pid, out_fd, err_fd);
}

RunResult run_program_streamed(const std::string& path, const std::string& head,
                               const std::string& chunk, long repeat)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        throw std::runtime_error("pipe failed");
    const int out_fd = temp_file();
    const int err_fd = temp_file();
    const pid_t pid = start(path, {}, pipe_fds[0], out_fd, err_fd, pipe_fds[1]);
    close(pipe_fds[0]);
    // A reader that stops early closes the pipe: the write then fails with EPIPE, not a signal.
    const auto old_handler = std::signal(SIGPIPE, SIG_IGN);
    if (write_all(pipe_fds[1], head))
        for (long i = 0; i < repeat && write_all(pipe_fds[1], chunk); ++i) {
        }
    close(pipe_fds[1]);
    std::signal(SIGPIPE, old_handler);
    return finish(pid, out_fd, err_fd);
}

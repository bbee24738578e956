#include "run_program.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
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

// Writes all of data; false when a write fails. *written, where given, grows by every byte
// that a write took, also those of one cut short.
bool write_all(int fd, const std::string& data, long long* written = nullptr)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
        if (written != nullptr)
            *written += n;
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

const char* environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// An architecture that qemu runs here, by its Debian name, from the project's table of them
// (cmake/architectures.txt): qemu's program and the cross C library's root.
struct Emulator {
    std::string name;
    std::string qemu;
    std::string root;
};

std::vector<Emulator> emulators()
{
    std::vector<Emulator> all;
    std::FILE* table = std::fopen(ARCHITECTURES_FILE, "r");
    if (table == nullptr)
        return all;
    char name[64];
    char triplet[64];
    char qemu[64];
    char line[256];
    while (std::fgets(line, sizeof line, table) != nullptr)
        if (line[0] != '#' && std::sscanf(line, "%63s %63s %63s", name, triplet, qemu) == 3)
            all.push_back({name, qemu, std::string("/usr/") + triplet});
    std::fclose(table);
    return all;
}

[[noreturn]] void refuse_setup(const std::string& why)
{
    std::fprintf(stderr, "run_program: %s\n", why.c_str());
    std::exit(2);
}

// The target the environment names, checked once: a known one, and for a cross build a build
// directory that holds both programs.
struct Setup {
    Target target = Target::host;
    Emulator emulator;
    std::string build;
};

const Setup& setup()
{
    static const Setup checked = [] {
        Setup s;
        const std::string name = environment("NUMBER_TOOLS_TARGET");
        if (name.empty())
            return s;
        std::string known = "windows";
        for (const Emulator& e : emulators()) {
            known += std::string(", ") + e.name;
            if (name == e.name) {
                s.target = Target::emulated;
                s.emulator = e;
            }
        }
        if (name == "windows")
            s.target = Target::windows;
        else if (s.target != Target::emulated)
            refuse_setup("NUMBER_TOOLS_TARGET=" + name + " is no target this suite knows (" +
                         known + ")");
        s.build = environment("NUMBER_TOOLS_BUILD");
        for (const char* program : {"popcount_upto", "power_base_sum"}) {
            const std::string path = s.build + "/" + program + "/" + program +
                                     (s.target == Target::windows ? ".exe" : "");
            if (s.build.empty() || access(path.c_str(), R_OK) != 0) {
                std::string why = "NUMBER_TOOLS_BUILD=";
                why.append(s.build).append(" holds no ").append(program).append(" built for ");
                refuse_setup(why.append(name).append(" (").append(path).append(")"));
            }
        }
        return s;
    }();
    return checked;
}

// The command that runs the program at path: the host's own, or the cross build's program
// of the same name under its emulator.
std::vector<std::string> command_for(const std::string& path)
{
    const Setup& s = setup();
    if (s.target == Target::host)
        return {path};
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const std::string built = s.build + "/" + name + "/" + name;
    if (s.target == Target::windows)
        return {"/usr/lib/wine/wine64", built + ".exe"};
    return {s.emulator.qemu, "-L", s.emulator.root, built};
}

// Waits until the process pid is blocked in read(2) on its descriptor 0, as /proc tells (the
// number of the system call it waits in, and its first argument); false when it is not there
// within ten seconds. Under an emulator, the emulator's own read stands for the program's.
bool wait_until_reading_stdin(pid_t pid)
{
    const std::string name = "/proc/" + std::to_string(pid) + "/syscall";
    for (int tries = 0; tries < 1000; ++tries) {
        char line[256] = "";
        if (std::FILE* file = std::fopen(name.c_str(), "r")) {
            if (std::fgets(line, sizeof line, file) == nullptr)
                line[0] = '\0';
            std::fclose(file);
        }
        char* end = nullptr;
        const long number = std::strtol(line, &end, 10);
        const unsigned long fd = std::strtoul(end, nullptr, 16);
        if (end != line && number == SYS_read && fd == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// out_fd < 0 (err_fd < 0, in_fd < 0) leaves the child without that stream.
pid_t start(const std::string& path, const std::vector<std::string>& args, int in_fd, int out_fd,
            int err_fd, int spare_fd)
{
    std::vector<std::string> words = command_for(path);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    std::transform(words.begin(), words.end(), std::back_inserter(argv),
                   [](std::string& word) { return word.data(); });
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int fds[] = {in_fd, out_fd, err_fd};
        for (int stream = 0; stream < 3; ++stream)
            if (fds[stream] >= 0)
                dup2(fds[stream], stream);
            else
                close(stream);
        if (spare_fd >= 0)
            close(spare_fd);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// A Windows program's lines end in CR LF: each such pair becomes LF. A bare LF is left as it
// is, so that a comparison shows it.
std::string text_lines(std::string text)
{
    if (target() != Target::windows)
        return text;
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            lines += text[i];
    return lines;
}

// out_fd < 0 (err_fd < 0): that stream is not read back.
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
#ifdef __APPLE__
    result.max_rss_kib = usage.ru_maxrss / 1024; // bytes there, KiB elsewhere
#else
    result.max_rss_kib = usage.ru_maxrss;
#endif
    if (out_fd >= 0)
        result.out = text_lines(read_back(out_fd));
    if (err_fd >= 0)
        result.err = text_lines(read_back(err_fd));
    return result;
}

} // namespace

Target target()
{
    return setup().target;
}

RunResult run_program(const std::string& path, const std::string& input,
                      const std::vector<std::string>& args, Stdout where, Stderr err_where)
{
    const int in_fd = temp_file();
    if (!write_all(in_fd, input))
        throw std::runtime_error("write to temporary file failed");
    lseek(in_fd, 0, SEEK_SET);
    int err_fd = -1;
    if (err_where == Stderr::file)
        err_fd = temp_file();
    else if (err_where == Stderr::full_device)
        err_fd = open("/dev/full", O_WRONLY);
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
    if (err_where != Stderr::file && err_fd >= 0) {
        close(err_fd);
        err_fd = -1;
    }
    return finish(pid, out_fd, err_fd);
}

namespace {

// Standard input is a pipe that feed(write end) fills while the child runs; non-blocking
// sets O_NONBLOCK on the pipe's open file, which the child's standard input shares.
template <typename Feed>
RunResult run_program_fed(const std::string& path, bool non_blocking, Feed feed)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        throw std::runtime_error("pipe failed");
    if (non_blocking)
        fcntl(pipe_fds[0], F_SETFL, fcntl(pipe_fds[0], F_GETFL) | O_NONBLOCK);
    const int out_fd = temp_file();
    const int err_fd = temp_file();
    const pid_t pid = start(path, {}, pipe_fds[0], out_fd, err_fd, pipe_fds[1]);
    close(pipe_fds[0]);
    // A reader that stops early closes the pipe: the write then fails with EPIPE, not a signal.
    const auto old_handler = std::signal(SIGPIPE, SIG_IGN);
    feed(pipe_fds[1]);
    close(pipe_fds[1]);
    std::signal(SIGPIPE, old_handler);
    return finish(pid, out_fd, err_fd);
}

// A connected pair of TCP sockets on loopback: the accepted end, then the connecting one.
std::pair<int, int> loopback_connection()
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if (listener < 0 || bind(listener, generic, size) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, generic, &size) != 0)
        throw std::runtime_error("loopback listener failed");
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    if (client < 0 || connect(client, generic, size) != 0)
        throw std::runtime_error("loopback connect failed");
    const int server = accept(listener, nullptr, nullptr);
    close(listener);
    if (server < 0)
        throw std::runtime_error("loopback accept failed");
    return {server, client};
}

} // namespace

RunResult run_program_streamed(const std::string& path, const std::string& head,
                               const std::string& chunk, long repeat)
{
    long long fed = 0;
    RunResult result = run_program_fed(path, false, [&](int fd) {
        if (write_all(fd, head, &fed))
            for (long i = 0; i < repeat && write_all(fd, chunk, &fed); ++i) {
            }
    });
    result.fed = fed;
    return result;
}

RunResult run_program_with_stdin(const std::string& path, Stdin kind,
                                 const std::vector<std::string>& pieces)
{
    if (kind == Stdin::nonblocking_pipe)
        return run_program_fed(path, true, [&](int fd) {
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                if (i > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                if (!write_all(fd, pieces[i]))
                    break;
            }
        });
    const int out_fd = temp_file();
    const int err_fd = temp_file();
    if (kind == Stdin::directory || kind == Stdin::closed) {
        const int in_fd = kind == Stdin::directory ? open("/", O_RDONLY | O_DIRECTORY) : -1;
        const pid_t pid = start(path, {}, in_fd, out_fd, err_fd, -1);
        if (in_fd >= 0)
            close(in_fd);
        return finish(pid, out_fd, err_fd);
    }
    const auto [server, client] = loopback_connection();
    if (kind == Stdin::stopped_socket) {
        // With a receive timeout, a read that a stop and a continue interrupt is not
        // restarted: it fails with EINTR, with no signal handler involved.
        const timeval timeout{30, 0};
        setsockopt(server, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (pieces.empty() || !write_all(client, pieces[0]))
            throw std::runtime_error("socket write failed");
        const pid_t pid = start(path, {}, server, out_fd, err_fd, client);
        close(server);
        if (!wait_until_reading_stdin(pid)) {
            kill(pid, SIGKILL);
            finish(pid, out_fd, err_fd);
            throw std::runtime_error("the child never waited in a read of its standard input");
        }
        kill(pid, SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(pid, SIGCONT);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (std::size_t i = 1; i < pieces.size(); ++i)
            write_all(client, pieces[i]);
        close(client);
        return finish(pid, out_fd, err_fd);
    }
    // A reset socket. Everything is sent and the reset is on its way before the child starts:
    // it reads the bytes, then the error.
    std::string all;
    for (const auto& piece : pieces)
        all += piece;
    if (!write_all(client, all))
        throw std::runtime_error("socket write failed");
    const linger reset{1, 0};
    setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(client);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const pid_t pid = start(path, {}, server, out_fd, err_fd, -1);
    close(server);
    return finish(pid, out_fd, err_fd);
}

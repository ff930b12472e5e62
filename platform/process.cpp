/*
 * Runs other programs and answers a few questions about this process and machine. RunCommand
 * spawns a program with its standard output and error on pipes, reads both until the child closes
 * them and then reaps it; StartDetached spawns through a short-lived intermediate child so the
 * program outlives this process without being waited for. The other functions read uname and the
 * effective user id, and send a state line to the service manager's notification socket named in
 * NOTIFY_SOCKET.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace qf {

namespace {

// Reads both pipes until both are closed, so that neither can fill and block the child.
void ReadUntilClosed(int outputFd, int errorFd, CommandOutput& result) {
    // Entries and targets are paired by position: entry 0 fills output, entry 1 fills errors.
    pollfd entries[2] = {{outputFd, POLLIN, 0}, {errorFd, POLLIN, 0}};
    std::string* targets[2] = {&result.output, &result.errors};
    char buffer[4096];
    while (entries[0].fd >= 0 || entries[1].fd >= 0) {
        if (poll(entries, 2, -1) < 0) {
            if (errno == EINTR) continue;
            // Any other poll failure ends the reading with what has arrived so far.
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (entries[i].fd < 0 || entries[i].revents == 0) continue;
            const ssize_t n = read(entries[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n > 0)
                targets[i]->append(buffer, size_t(n));
            else
                entries[i].fd = -1;
        }
    }
}

}  // namespace

Result<CommandOutput> RunCommand(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return ErrorFromCode(EINVAL, "posix_spawnp");
    int outputPipe[2], errorPipe[2];
    // O_CLOEXEC keeps the pipe ends out of the spawned program; the dup2 actions give it its own
    // copies as stdout and stderr, which stay open across exec.
    if (pipe2(outputPipe, O_CLOEXEC) != 0) return LastError("pipe2");
    if (pipe2(errorPipe, O_CLOEXEC) != 0) {
        close(outputPipe[0]);
        close(outputPipe[1]);
        return LastError("pipe2");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The write ends are closed before reading, since while this process held them the pipes could
    // never reach end of file.
    close(outputPipe[1]);
    close(errorPipe[1]);
    CommandOutput result;
    if (error == 0) ReadUntilClosed(outputPipe[0], errorPipe[0], result);
    close(outputPipe[0]);
    close(errorPipe[0]);
    // The spawn error is returned only after all four pipe ends are closed.
    if (error != 0) return ErrorFromCode(error, "posix_spawnp", arguments[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gives exit code -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Spawned from a short-lived child that leaves at once: the program is then nobody's child
// here, so nothing has to wait for it, and it keeps running after this process ends.
Status StartDetached(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return ErrorFromCode(EINVAL, "posix_spawnp");
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int reportPipe[2];
    if (pipe2(reportPipe, O_CLOEXEC) != 0) return LastError("pipe2");
    const pid_t child = fork();
    if (child < 0) {
        close(reportPipe[0]);
        close(reportPipe[1]);
        return LastError("fork");
    }
    if (child == 0) {
        // setsid puts the intermediate child, and so the program it spawns, in a new session of
        // its own.
        setsid();
        pid_t grandchild = -1;
        const int error =
            posix_spawnp(&grandchild, argv[0], nullptr, nullptr, argv.data(), environ);
        // The intermediate child sends posix_spawnp's result up the pipe and exits at once, so the
        // spawned program is left with no parent here.
        [[maybe_unused]] const ssize_t sent = write(reportPipe[1], &error, sizeof error);
        _exit(0);
    }
    close(reportPipe[1]);
    int error = 0;
    // A read shorter than an int means the child ended without reporting, which becomes ECHILD.
    const ssize_t got = read(reportPipe[0], &error, sizeof error);
    close(reportPipe[0]);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (got != sizeof error) return ErrorFromCode(ECHILD, "fork", arguments[0]);
    if (error != 0) return ErrorFromCode(error, "posix_spawnp", arguments[0]);
    return {};
}

std::string MachineHardwareName() {
    utsname names{};
    if (uname(&names) != 0) return {};
    return names.machine;
}

bool RunningAsRoot() { return geteuid() == 0; }

uint32_t EffectiveUserId() { return geteuid(); }

bool NotifyServiceManager(const std::string& state) {
    const char* path = std::getenv("NOTIFY_SOCKET");
    if (!path || !*path) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t length = std::strlen(path);
    if (length >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path, length);
    // A leading '@' names a socket in the Linux abstract namespace, whose address starts with a
    // NUL byte.
    if (address.sun_path[0] == '@') address.sun_path[0] = '\0';  // abstract namespace
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The length counts only the name's bytes, without a trailing NUL, as an abstract name
    // requires.
    const socklen_t size = socklen_t(offsetof(sockaddr_un, sun_path) + length);
    const bool sent = sendto(fd, state.data(), state.size(), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&address), size) >= 0;
    close(fd);
    return sent;
}

}  // namespace qf

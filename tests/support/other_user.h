#pragma once
// A client of another local user: a forked child that drops to the user "nobody" (its group,
// no supplementary groups) before it runs its body. Needs root; without it tests skip.

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace qf::testing {

struct UserIds {
    uid_t uid = 0;
    gid_t gid = 0;
};

// Nothing when this process cannot become "nobody" (not root, or no such user).
inline std::optional<UserIds> NobodyIfRoot() {
    const passwd* entry = getpwnam("nobody");
    if (geteuid() != 0 || !entry) return std::nullopt;
    return UserIds{entry->pw_uid, entry->pw_gid};
}

class ChildAsUser {
  public:
    // `body` runs in the child, once the child has dropped to `user`; it may wait until
    // Release() with the function it is given. What it returns comes back from Finish().
    ChildAsUser(UserIds user, const std::function<std::string(std::function<void()>)>& body) {
        int result[2], hold[2];
        if (pipe(result) != 0) return;
        if (pipe(hold) != 0) {
            close(result[0]);
            close(result[1]);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(result[0]);
            close(hold[1]);
            if (setgroups(0, nullptr) != 0 || setresgid(user.gid, user.gid, user.gid) != 0 ||
                setresuid(user.uid, user.uid, user.uid) != 0)
                _exit(3);
            const std::string answer = body([&] {
                char byte;
                while (read(hold[0], &byte, 1) > 0) {
                }
            });
            for (size_t at = 0; at < answer.size();) {
                const ssize_t n = write(result[1], answer.data() + at, answer.size() - at);
                if (n <= 0) _exit(4);
                at += size_t(n);
            }
            _exit(0);
        }
        close(result[1]);
        close(hold[0]);
        result_ = result[0];
        hold_ = hold[1];
    }
    ~ChildAsUser() {
        Release();
        if (pid_ > 0 && !finished_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (result_ >= 0) close(result_);
    }
    ChildAsUser(const ChildAsUser&) = delete;
    ChildAsUser& operator=(const ChildAsUser&) = delete;

    void Release() {
        if (hold_ >= 0) close(hold_);
        hold_ = -1;
    }
    // What the body returned; empty when the child failed (its exit code then says where).
    std::string Finish() {
        Release();
        std::string answer;
        char buffer[4096];
        for (ssize_t n; result_ >= 0 && (n = read(result_, buffer, sizeof buffer)) != 0;) {
            if (n > 0)
                answer.append(buffer, size_t(n));
            else if (errno != EINTR)
                break;
        }
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) finished_ = true;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return answer;
    }
    int exitCode() const { return exitCode_; }

  private:
    pid_t pid_ = -1;
    int result_ = -1;
    int hold_ = -1;
    bool finished_ = false;
    int exitCode_ = -1;
};

}  // namespace qf::testing

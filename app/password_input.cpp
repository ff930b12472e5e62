/*
 * Reads one password line from standard input. It prompts on standard error and turns echo off
 * only when the input is a terminal, and EchoOff restores the saved terminal settings when its
 * scope ends.
 */
#include "app/password_input.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace qf {
namespace {

constexpr size_t kMaxPasswordBytes = 1024;

// Restores the terminal's echo however the read ends.
class EchoOff {
  public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // active_ stays false if either call fails, so the destructor then leaves the terminal
        // alone.
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

  private:
    termios saved_{};
    bool active_ = false;
};

}  // namespace

std::optional<std::string> ReadPasswordLine() {
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    if (terminal) {
        std::fputs("Web interface password: ", stderr);
        std::fflush(stderr);
    }
    std::string line;
    {
        std::optional<EchoOff> echoOff;
        if (terminal) echoOff.emplace();
        // Stops at a newline, at end of input, or once the line holds more than kMaxPasswordBytes
        // bytes. Anything after that stays unread.
        for (int c; line.size() <= kMaxPasswordBytes && (c = std::getchar()) != EOF;) {
            if (c == '\n') break;
            line.push_back(char(c));
        }
    }
    // Printed after echo is back on, in place of the newline the user typed but never saw.
    if (terminal) std::fputs("\n", stderr);
    // An empty line at end of input means nothing came. An empty line ended by a newline gives an
    // empty password.
    if (line.empty() && std::feof(stdin)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace qf

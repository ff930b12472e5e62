#pragma once
// Who works on a settings folder: every running program holds a shared lock on it, and a
// command that rewrites the settings file behind the program's back wants it alone. The lock
// is on the folder, since each save replaces the file itself.

#include <optional>
#include <string>

namespace qf {

class SettingsInUse {
  public:
    enum class Use { Running, Alone };
    // Nothing when the folder cannot be opened or, for Alone, another program holds it.
    static std::optional<SettingsInUse> Take(const std::string& folder, Use use);

    SettingsInUse(SettingsInUse&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    SettingsInUse& operator=(SettingsInUse&& other) noexcept;
    SettingsInUse(const SettingsInUse&) = delete;
    ~SettingsInUse();

  private:
    explicit SettingsInUse(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace qf

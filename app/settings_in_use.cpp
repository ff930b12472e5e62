/*
 * Holds a flock on the settings folder's descriptor for as long as the object lives. The lock is
 * shared for a running program and exclusive for Alone, and both kinds fail at once instead of
 * waiting.
 */
#include "app/settings_in_use.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qf {

std::optional<SettingsInUse> SettingsInUse::Take(const std::string& folder, Use use) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const int operation = use == Use::Alone ? LOCK_EX | LOCK_NB : LOCK_SH | LOCK_NB;
    if (::flock(fd, operation) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return SettingsInUse(fd);
}

SettingsInUse& SettingsInUse::operator=(SettingsInUse&& other) noexcept {
    if (this != &other) {
        // Closing the old descriptor releases its lock before this object takes over the other's.
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

SettingsInUse::~SettingsInUse() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace qf

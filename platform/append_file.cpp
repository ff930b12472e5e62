/*
 * Opens a file for appending without blocking, notes whether it held nothing at open, and writes
 * each buffer whole through WriteAll; the descriptor closes with the object.
 */
#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/write_all.h"

namespace qf {

Result<AppendFile> AppendFile::Open(const std::string& path) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return LastError("open", path);
    struct stat facts {};
    // A folder, FIFO or device at the path is refused with EINVAL, and its descriptor is closed
    // first.
    if (fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        ::close(fd);
        return ErrorFromCode(EINVAL, "open", path);
    }
    return AppendFile(fd, facts.st_size == 0);
}

AppendFile::~AppendFile() {
    if (fd_ >= 0) ::close(fd_);
}

Status AppendFile::Write(std::string_view bytes) { return WriteAll(fd_, bytes, {}); }

}  // namespace qf

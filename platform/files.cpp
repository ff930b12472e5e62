/*
 * Helpers over POSIX calls: bounded reads of regular files, whole-file replacement through a
 * temporary file that is written, flushed and renamed over the target, and wrappers that turn a
 * failed call into a Status naming the call and path. FileDescriptor closes its descriptor on
 * every early return. Reads open with O_NONBLOCK and check the type with fstat on the opened
 * descriptor, so a FIFO or device is refused without waiting on it.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "platform/write_all.h"

namespace qf {
namespace {

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Gives the descriptor up before closing, so the destructor never closes it a second time, and
    // returns close's result so that a late write error can still be seen.
    int Close() { return ::close(std::exchange(fd_, -1)); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

PathKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return PathKind::RegularFile;
    if (S_ISDIR(mode)) return PathKind::Directory;
    return PathKind::Other;
}

// Reads to the end; one byte more than `maxBytes` tells that the file is too large.
std::optional<std::string> ReadToEnd(int fd, size_t maxBytes, size_t expectedSize) {
    std::string content;
    // Starts at the size fstat reported plus one spare byte: a 100-byte file with a 1000-byte
    // limit gets 101 bytes, and the read that returns 0 into the spare byte ends the loop without
    // a resize.
    content.resize(std::min(expectedSize, maxBytes) + 1);
    size_t filled = 0;
    for (;;) {
        if (filled == content.size()) {
            if (content.size() > maxBytes) return std::nullopt;
            // Growth stops at maxBytes + 1; once a buffer of that size is full, the file holds
            // more than maxBytes and the next pass returns nothing. This also catches a file that
            // grew after fstat.
            content.resize(std::min(content.size() * 2, maxBytes + 1));
        }
        const ssize_t got = ::read(fd, content.data() + filled, content.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        filled += static_cast<size_t>(got);
    }
    content.resize(filled);
    return content;
}

// The rename is durable only once the folder that holds the name is flushed as well.
void SyncFolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    FileDescriptor directory(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be opened or flushed is ignored, since the new content is already in
    // place under its name.
    if (directory.get() >= 0) ::fsync(directory.get());
}

// A user's file keeps what it had. Handing it back to its owner fails when the writer is not
// root, and then the writer owned it before as well.
void KeepModeAndOwner(int fd, const std::string& path) {
    struct stat existing {};
    // A missing or non-regular target leaves the temporary file with the owner-only mode that
    // mkostemp gives it.
    if (::stat(path.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) return;
    ::fchmod(fd, existing.st_mode & 07777);
    [[maybe_unused]] const int ignored = ::fchown(fd, existing.st_uid, existing.st_gid);
}

}  // namespace

Status WriteAll(int fd, std::string_view bytes, const std::string& subject) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return LastError("write", subject);
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

namespace {

Status ReplaceFile(const std::string& path, std::string_view bytes, std::optional<unsigned> mode) {
    // The temporary file sits in the target's own folder, so the rename stays on one filesystem;
    // mkostemp fills in the six Xs.
    std::string temporary = path + ".XXXXXX";
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0) return LastError("mkostemp", temporary);
    // With an explicit mode the writer stays the owner; otherwise the target's mode and owner are
    // copied before any content is written.
    if (mode)
        ::fchmod(file.get(), *mode);
    else
        KeepModeAndOwner(file.get(), path);
    const char* failedCall = nullptr;
    // Each step runs only after the one before it succeeded, so the rename never publishes content
    // that was not fully written and flushed, and a failure at any step leaves the old file as it
    // was.
    if (!WriteAll(file.get(), bytes, temporary))
        failedCall = "write";
    else if (::fsync(file.get()) != 0)
        failedCall = "fsync";
    else if (file.Close() != 0)
        failedCall = "close";
    else if (::rename(temporary.c_str(), path.c_str()) != 0)
        failedCall = "rename";
    if (failedCall != nullptr) {
        SysError error = LastError(failedCall, path);
        ::unlink(temporary.c_str());
        return error;
    }
    SyncFolderOf(path);
    return {};
}

}  // namespace

Status ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
    return ReplaceFile(path, bytes, std::nullopt);
}

Status ReplaceFileAtomically(const std::string& path, std::string_view bytes, unsigned mode) {
    return ReplaceFile(path, bytes, mode);
}

PathFacts QueryPath(const std::string& path) {
    struct stat facts {};
    if (path.empty() || ::stat(path.c_str(), &facts) != 0) return {};
    return {KindOf(facts.st_mode), static_cast<int64_t>(facts.st_size)};
}

bool CanWriteInFolder(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::optional<std::string> ReadRegularFile(const std::string& path, size_t maxBytes) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) return std::nullopt;
    struct stat facts {};
    if (::fstat(file.get(), &facts) != 0 || !S_ISREG(facts.st_mode)) return std::nullopt;
    // A file already past the limit is refused before any read; ReadToEnd still catches one that
    // grows afterwards.
    if (static_cast<uint64_t>(facts.st_size) > maxBytes) return std::nullopt;
    return ReadToEnd(file.get(), maxBytes, static_cast<size_t>(facts.st_size));
}

bool IsSinglePathElement(std::string_view name) {
    // Keeps the name inside the folder: no empty name, no dot entries, no slash, and no zero byte
    // that would cut the C string short.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::optional<std::string> ReadRegularFileInFolder(const std::string& folder,
                                                   const std::string& name, size_t maxBytes) {
    if (!IsSinglePathElement(name)) return std::nullopt;
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0) return std::nullopt;
    FileDescriptor file(
        ::openat(directory.get(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) return std::nullopt;
    struct stat facts {};
    if (::fstat(file.get(), &facts) != 0 || !S_ISREG(facts.st_mode)) return std::nullopt;
    if (static_cast<uint64_t>(facts.st_size) > maxBytes) return std::nullopt;
    return ReadToEnd(file.get(), maxBytes, static_cast<size_t>(facts.st_size));
}

Status ReplaceFileInFolder(const std::string& folder, const std::string& name,
                           std::string_view bytes) {
    if (!IsSinglePathElement(name)) return ErrorFromCode(EINVAL, "open", name);
    const std::string path = folder + "/" + name;
    struct stat facts {};
    // A missing target is created; an existing symbolic link is refused with ELOOP and any other
    // non-regular entry with EINVAL, so the rename never replaces one.
    if (::lstat(path.c_str(), &facts) == 0 && !S_ISREG(facts.st_mode))
        return ErrorFromCode(S_ISLNK(facts.st_mode) ? ELOOP : EINVAL, "open", path);
    return ReplaceFileAtomically(path, bytes);
}

std::vector<std::string> ListRegularFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // An error while listing keeps the names found so far, or none; symbolic links are left out
    // even when they point at regular files.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.symlink_status(error).type() == std::filesystem::file_type::regular)
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::string& ExecutablePath() {
    static const std::string path = [] {
        std::error_code error;
        return std::filesystem::read_symlink("/proc/self/exe", error).string();
    }();
    return path;
}

std::optional<std::string> EnvironmentValue(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return path;
    return absolute.lexically_normal().string();
}

std::string RealPath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    return error ? path : real.string();
}

Status CreateNewFile(const std::string& path, std::string_view bytes, unsigned mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return LastError("open", path);
    const Status status = WriteAll(fd, bytes, path);
    ::close(fd);
    return status;
}

Status RenameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        return LastError("rename", from + " -> " + to);
    return {};
}

Status RemoveFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return LastError("unlink", path);
    return {};
}

Status CreateFolder(const std::string& path, unsigned mode) {
    if (::mkdir(path.c_str(), mode) != 0) return LastError("mkdir", path);
    return {};
}

Status RemoveEmptyFolder(const std::string& path) {
    if (::rmdir(path.c_str()) != 0) return LastError("rmdir", path);
    return {};
}

PathKind QueryPathKindNoFollow(const std::string& path) {
    struct stat facts {};
    if (path.empty() || ::lstat(path.c_str(), &facts) != 0) return PathKind::Missing;
    return KindOf(facts.st_mode);
}

Status CreateFolders(const std::string& path, unsigned mode) {
    // Each prefix ending before a slash is made in turn, starting past a leading slash so the root
    // is never tried: "/a/b" tries "/a" then "/a/b", passing over folders that already exist.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST)
            return LastError("mkdir", prefix);
        if (slash == std::string::npos) break;
    }
    // mkdir also reports EEXIST for a file, so this check turns anything but a folder at the full
    // path into ENOTDIR.
    if (QueryPath(path).kind != PathKind::Directory) return ErrorFromCode(ENOTDIR, "mkdir", path);
    return {};
}

}  // namespace qf

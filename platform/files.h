#pragma once
// The file-system and process facts the layers above need. Paths are UTF-8, as the system
// takes them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qf {

enum class PathKind { Missing, RegularFile, Directory, Other };

struct PathFacts {
    PathKind kind = PathKind::Missing;
    int64_t size = 0;  // bytes; meaningful for regular files only
};

// Follows links. Never fails: whatever cannot be examined is Missing.
PathFacts QueryPath(const std::string& path);
// Whether this process may create and replace files in the folder (its effective identity).
bool CanWriteInFolder(const std::string& path);

// Reads a regular file whole, or nothing. A FIFO or device is refused without blocking and a
// file larger than `maxBytes` is refused, so no path can hang the caller or exhaust memory.
std::optional<std::string> ReadRegularFile(const std::string& path, size_t maxBytes);

// One element of a path: not empty, neither "." nor "..", without "/" or NUL.
bool IsSinglePathElement(std::string_view name);

// Reads the regular file `name` (one path element) inside `folder` whole, or nothing. A link
// named `name` is not followed, so a name given by a client reaches nothing outside the folder.
std::optional<std::string> ReadRegularFileInFolder(const std::string& folder,
                                                   const std::string& name, size_t maxBytes);
// ReplaceFileAtomically for `name` (one path element) inside `folder`; refused when the name
// is there as anything but a regular file (a link included).
Status ReplaceFileInFolder(const std::string& folder, const std::string& name,
                           std::string_view bytes);
// The names of the regular files in `folder` (links not followed), in byte order; none when
// the folder cannot be read.
std::vector<std::string> ListRegularFiles(const std::string& folder);

// Replaces the file at `path` with `bytes` so that a crash leaves the old content or the new,
// never a mix: a temporary file beside it is written, flushed to disk and renamed over it. A
// new file is readable by its owner only; a replaced one keeps its mode and, where the caller
// may set it, its owner (a service running as root rewriting a user's file).
Status ReplaceFileAtomically(const std::string& path, std::string_view bytes);
// The same, with the new content's mode given (an executable written over a running one, which
// the system refuses to open for writing, goes in under its new name this way).
Status ReplaceFileAtomically(const std::string& path, std::string_view bytes, unsigned mode);

// Absolute path of the running executable; empty when the system does not tell.
const std::string& ExecutablePath();

std::optional<std::string> EnvironmentValue(const std::string& name);

// `path` made absolute against the current directory and cleaned of "." and ".." elements,
// without looking at the file system.
std::string AbsolutePath(const std::string& path);
// `path` with every symbolic link, "." and ".." resolved; `path` itself when it does not exist.
std::string RealPath(const std::string& path);

// Creates the file with `bytes`; fails with ErrorKind::AlreadyExists when it is already there.
Status CreateNewFile(const std::string& path, std::string_view bytes, unsigned mode);
Status RemoveFile(const std::string& path);
// Creates one folder; fails with ErrorKind::AlreadyExists when something is there.
Status CreateFolder(const std::string& path, unsigned mode);
// Removes a folder only when it is empty (and never a link to one).
Status RemoveEmptyFolder(const std::string& path);
// Does not follow a final link: a link is Other.
PathKind QueryPathKindNoFollow(const std::string& path);
// Creates the folder and any missing parents, each new one with `mode`; success when it exists.
Status CreateFolders(const std::string& path, unsigned mode);
// Fails with EEXIST when `to` is already there, instead of replacing it.
Status RenameWithoutReplacing(const std::string& from, const std::string& to);

}  // namespace qf

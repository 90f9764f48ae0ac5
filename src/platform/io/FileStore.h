#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Whole files that the program keeps and rewrites (the message library):
// read at once, replaced at once, never left half-written.
namespace platform {

// What a file was when it was read or written: enough to tell that someone
// else has replaced or rewritten it since. A replacement by rename brings a
// new inode; a rewrite in place a new size, mtime or ctime.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;

    bool operator==(const FileStamp&) const = default;
};

struct FileText {
    int error = 0;  // 0, or the errno of the open, stat or read that failed
    std::string text;
    FileStamp stamp;  // of the file as it was read
};

// The whole of a regular file of at most `maxBytes` bytes; nothing else is
// opened. A missing file fails with ENOENT, a folder with EISDIR, anything
// else that is not a regular file with EINVAL, a larger file with EFBIG.
FileText ReadWholeFile(const std::string& path, std::size_t maxBytes);

// The stamp of `path` now; `exists` false when there is no such file.
// Returns 0 or the errno of the stat (ENOENT is not an error).
int StampFile(const std::string& path, FileStamp& stamp);

enum class ReplaceOutcome : std::uint8_t {
    Replaced,
    Changed,  // `path` was not as `expected` said; nothing was written over it
    Busy,     // another writer held the folder's lock for a whole second
    Failed,   // see `error`; `path` is as it was
};

struct ReplaceResult {
    ReplaceOutcome outcome = ReplaceOutcome::Failed;
    int error = 0;
    FileStamp stamp;  // Replaced: of the new file; Changed: of the file found
};

// Writes `contents` to a new file in the folder of `path`, flushes it to the
// disk, and renames it over `path` (creating the folder first when it is
// missing): a crash or a full disk leaves either the old file or the new
// one, never a part of either. The new file takes the old one's permission
// bits, or 0644 less the umask. When `path` is a symbolic link, the file it
// points to is replaced and the link kept.
//
// With `expected`, the file is replaced only when it still is as stamped
// (`expected->exists` false: only when there is none); writers of this
// function check and rename under one lock on the folder, so two of them
// cannot both pass the check. Waits at most about a second for that lock.
ReplaceResult ReplaceFile(const std::string& path, std::string_view contents, const std::optional<FileStamp>& expected);

// Renames `from` to `to` unless `to` exists. Returns 0 or the errno
// (EEXIST when `to` is taken).
int RenameNoReplace(const std::string& from, const std::string& to);

// The folder of the user's settings: $XDG_CONFIG_HOME when it is an
// absolute path, else ~/.config (the home folder from $HOME when that is an
// absolute path, else from the password database). Empty when there is no
// home folder at all, or only the file system's root.
std::string ConfigHome();

}  // namespace platform

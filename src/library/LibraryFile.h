#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "library/Library.h"
#include "library/LibraryText.h"
#include "platform/io/FileStore.h"
#include "platform/time/Clock.h"

// One library file on the disk: loaded whole, saved whole by write and
// rename, and never written over when someone else has changed it since it
// was loaded (another window on the same library, an editor).
namespace library {

// A larger file is no library this program wrote; it is not read at all.
inline constexpr std::size_t kMaxLibraryFileBytes = 16 * 1024 * 1024;

enum class LoadStatus : std::uint8_t {
    Loaded,
    Missing,       // no file yet: an empty library, saved as a new file
    SetAside,      // damaged, renamed to `setAsidePath`: an empty library
    Damaged,       // damaged and left where it is (not set aside, or it could not be: see `errorNumber`)
    NewerVersion,  // from a newer program: left alone, and not written over
    Unreadable,    // could not be read (`errorNumber`): left alone, and not written over
};

struct LoadResult {
    LoadStatus status = LoadStatus::Missing;
    Library library;
    LoadError error;  // SetAside, Damaged, NewerVersion
    std::string setAsidePath;
    int errorNumber = 0;
};

enum class SaveStatus : std::uint8_t {
    Saved,
    ChangedOnDisk,  // someone else changed the file since it was loaded; it is as they left it
    NotLoaded,      // the file was not read as a library (newer, unreadable, damaged in place)
    Busy,           // another writer held the folder for a whole second
    Failed,         // `errorNumber`; the file is as it was
};

struct SaveResult {
    SaveStatus status = SaveStatus::Failed;
    int errorNumber = 0;
};

enum class DamagedFile : std::uint8_t { SetAside, LeaveInPlace };

class LibraryFile {
public:
    explicit LibraryFile(std::string path) : filePath(std::move(path)) { }

    const std::string& Path() const { return filePath; }

    // Reads the file. A damaged one is renamed to
    // "PATH.damaged-YYYYMMDD-HHMMSS" (never over another file) when asked,
    // so that the library starts empty and the damaged text is kept; a file
    // the user picked is better left in place.
    LoadResult Load(DamagedFile damaged);

    // Writes the library over the file as it was loaded (or as a new file
    // where there was none), unless the file has changed since.
    SaveResult Save(const Library& library);
    // Writes whatever is there now: after the user has chosen to, or for a
    // copy under a new name.
    SaveResult SaveOver(const Library& library);

    // True when the file is no longer as it was loaded or last saved; false
    // too when it was never loaded.
    bool ChangedOnDisk() const;

private:
    SaveResult Write(const Library& library, const std::optional<platform::FileStamp>& expected);

    std::string filePath;
    // The file as loaded or last saved; none when it must not be written
    // over (or was never loaded).
    std::optional<platform::FileStamp> baseline;
};

// "PATH.damaged-YYYYMMDD-HHMMSS" for a file set aside at `when`.
std::string SetAsideName(const std::string& path, const platform::LocalTime& when);

// The window's library: $XDG_CONFIG_HOME/ovelin/library.toml, or
// ~/.config/ovelin/library.toml. Empty when there is no home folder.
std::string DefaultLibraryPath();

}  // namespace library

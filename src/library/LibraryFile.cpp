/*
 * Reads and writes one library file whole, with `baseline` as the state Load, Save and
 * ChangedOnDisk share: Load sets it only when the text was read as a library or the path has
 * become free, and Save refuses to write without it. Write hands the whole text to
 * platform::ReplaceFile with the stamp it expects to find, so a file changed since then is left as
 * it is. A write that succeeds moves the baseline to the new stamp. A damaged file can first be
 * renamed aside under a timestamped name.
 */
#include "library/LibraryFile.h"

#include <cerrno>
#include <cstdio>

namespace library {

LoadResult LibraryFile::Load(DamagedFile damaged) {
    LoadResult result;
    // Cleared first, so that Unreadable, NewerVersion and Damaged return with no baseline and Save
    // answers NotLoaded for them.
    baseline.reset();
    platform::FileText file = platform::ReadWholeFile(filePath, kMaxLibraryFileBytes);
    if (file.error == ENOENT) {
        result.status = LoadStatus::Missing;
        baseline = platform::FileStamp{};
        return result;
    }
    // EFBIG is no read failure here: the file is over kMaxLibraryFileBytes and goes on as TooLarge
    // damage, which can be set aside like any other.
    if (file.error != 0 && file.error != EFBIG) {
        result.status = LoadStatus::Unreadable;
        result.errorNumber = file.error;
        return result;
    }
    ParsedLibrary parsed;
    if (file.error == EFBIG) {
        parsed.error.problem = LoadProblem::TooLarge;
    } else {
        parsed = ParseLibrary(file.text);
    }
    result.error = parsed.error;
    if (parsed.error.problem == LoadProblem::None) {
        result.status = LoadStatus::Loaded;
        result.library = std::move(parsed.library);
        baseline = file.stamp;
        return result;
    }
    if (parsed.error.problem == LoadProblem::NewerVersion) {
        result.status = LoadStatus::NewerVersion;
        return result;
    }
    result.status = LoadStatus::Damaged;
    if (damaged == DamagedFile::LeaveInPlace) return result;

    const std::string aside = SetAsideName(filePath, platform::ReadLocalTime());
    int err = platform::RenameNoReplace(filePath, aside);
    std::string taken = aside;
    // A name already taken, as by a second damaged load in the same second, is retried as
    // "ASIDE-2" up to "ASIDE-99"; any other error ends the loop at once.
    for (int n = 2; err == EEXIST && n < 100; ++n) {
        taken = aside + "-" + std::to_string(n);
        err = platform::RenameNoReplace(filePath, taken);
    }
    // On a failed rename the status stays Damaged and no baseline is set.
    if (err != 0) {
        result.errorNumber = err;
        return result;
    }
    result.status = LoadStatus::SetAside;
    result.setAsidePath = taken;
    // The name is free now; a library saved there is a new file.
    baseline = platform::FileStamp{};
    return result;
}

SaveResult LibraryFile::Save(const Library& library) {
    if (!baseline) return SaveResult{SaveStatus::NotLoaded, 0};
    return Write(library, baseline);
}

SaveResult LibraryFile::SaveOver(const Library& library) { return Write(library, std::nullopt); }

bool LibraryFile::ChangedOnDisk() const {
    if (!baseline) return false;
    platform::FileStamp now;
    // A file that can no longer be stamped, such as a deleted one, counts as changed.
    if (platform::StampFile(filePath, now) != 0) return true;
    return !(now == *baseline);
}

SaveResult LibraryFile::Write(const Library& library, const std::optional<platform::FileStamp>& expected) {
    const platform::ReplaceResult replaced = platform::ReplaceFile(filePath, LibraryText(library), expected);
    switch (replaced.outcome) {
        case platform::ReplaceOutcome::Replaced: baseline = replaced.stamp; return SaveResult{SaveStatus::Saved, 0};
        case platform::ReplaceOutcome::Changed: return SaveResult{SaveStatus::ChangedOnDisk, 0};
        case platform::ReplaceOutcome::Busy: return SaveResult{SaveStatus::Busy, replaced.error};
        case platform::ReplaceOutcome::Failed: break;
    }
    return SaveResult{SaveStatus::Failed, replaced.error};
}

std::string SetAsideName(const std::string& path, const platform::LocalTime& when) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, ".damaged-%04d%02d%02d-%02d%02d%02d", when.year, when.month, when.day, when.hour,
                  when.minute, when.second);
    return path + stamp;
}

std::string DefaultLibraryPath() {
    const std::string home = platform::ConfigHome();
    if (home.empty()) return {};
    return home + "/ovelin/library.toml";
}

}  // namespace library

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msgtext/Checksum.h"
#include "msgtext/MessageCodec.h"

// The message library: named messages in named groups, each sent as the
// message box would send its text. A plain value: copying a Library is its
// snapshot (for undo), and every edit is checked so that a library never
// holds two entries one name or one key cannot tell apart.
namespace library {

// How an entry's text becomes bytes: hexadecimal digit pairs as the message
// box reads them, or the text's own UTF-8 bytes.
enum class TextMode : std::uint8_t { Hex, Asc };

// The keys an entry can be bound to: F1 to F12.
inline constexpr int kFirstKey = 1;
inline constexpr int kLastKey = 12;

struct Entry {
    std::string name;
    std::string text;
    TextMode mode = TextMode::Hex;
    // A catalogue checksum appended at send time, by its catalogue name;
    // empty for none. The checksum of what is sent is never stale.
    std::string checksum;
    // The checksum's byte order on the line when not its usual one.
    std::optional<msgtext::ByteOrder> order;
    std::string note;
    int key = 0;  // kFirstKey..kLastKey for F1..F12, 0 for none

    bool operator==(const Entry&) const = default;
};

struct Group {
    std::string name;
    bool folded = false;
    std::vector<Entry> entries;

    bool operator==(const Group&) const = default;
};

// An entry by its place: group index, then index within the group. A place
// stays right until the next edit that adds, removes or moves an entry.
struct EntryRef {
    std::size_t group = 0;
    std::size_t entry = 0;

    bool operator==(const EntryRef&) const = default;
};

enum class EditError : std::uint8_t {
    None,
    EmptyName,
    BadName,           // a control character, not UTF-8, or a space at either end
    SlashInGroupName,  // a group name with '/', which "GROUP/NAME" could not tell apart
    NameTaken,         // by another entry of the group, or another group
    NotUtf8,           // the text or the note
    NoSuchChecksum,
    OrderWithoutChecksum,
    NoSuchKey,  // not F1 to F12
    KeyTaken,   // bound to another entry already
    NoSuchGroup,
    NoSuchEntry,
};

// "F1".."F12" for 1..12; empty for anything else.
std::string KeyName(int key);
// 1..12 for "F1".."F12" (ASCII case ignored); 0 for anything else.
int KeyFromName(std::string_view name);

class Library {
public:
    const std::vector<Group>& Groups() const { return groups; }
    const Entry& At(EntryRef ref) const { return groups[ref.group].entries[ref.entry]; }
    bool Holds(EntryRef ref) const { return ref.group < groups.size() && ref.entry < groups[ref.group].entries.size(); }
    std::size_t EntryCount() const;
    std::optional<std::size_t> FindGroup(std::string_view name) const;
    std::optional<EntryRef> FindEntry(std::size_t group, std::string_view name) const;
    // The entry bound to F`key`, if any.
    std::optional<EntryRef> KeyHolder(int key) const;

    // Groups. A new group goes last.
    EditError AddGroup(std::string name, std::size_t* added = nullptr);
    EditError RenameGroup(std::size_t group, std::string name);
    EditError SetFolded(std::size_t group, bool folded);
    // The group ends up at index `to` (clamped to the last place).
    EditError MoveGroup(std::size_t group, std::size_t to);
    // The group and its entries.
    EditError DeleteGroup(std::size_t group);
    // Takes a whole group (an import's) under `preferredName`, or under
    // "NAME (2)", "NAME (3)"... when a group has that name. Its entries are
    // checked as Add checks them; on a refusal nothing is taken.
    EditError AdoptGroup(Group group, std::string_view preferredName, std::size_t* added = nullptr);

    // Entries. The checksum is stored under its catalogue name (an alias is
    // taken too). A new entry goes last in its group.
    EditError Add(std::size_t group, Entry entry, EntryRef* added = nullptr);
    // Replaces every field of the entry.
    EditError Edit(EntryRef ref, Entry entry);
    EditError Rename(EntryRef ref, std::string name);
    // A copy right after the entry, under the first free "NAME (2)",
    // "NAME (3)"...; the copy has no key, a key being bound once.
    EditError Duplicate(EntryRef ref, EntryRef* copy = nullptr);
    EditError Delete(EntryRef ref);
    // Moves the entry into `group` (its own or another) so that it ends up at
    // index `index` there (clamped to the last place): a reorder and a move
    // between groups alike. Refused when the other group has its name.
    EditError Move(EntryRef ref, std::size_t group, std::size_t index, EntryRef* moved = nullptr);

    bool operator==(const Library&) const = default;

private:
    // Checks `entry` for a place in `group`, `self` being the entry it
    // replaces (if any); puts the checksum under its catalogue name.
    EditError Check(Entry& entry, std::size_t group, std::optional<EntryRef> self) const;

    std::vector<Group> groups;
};

// `name` when no name of `taken` is it, else the first free "name (2)",
// "name (3)"...
std::string FreeName(std::string_view name, const std::vector<std::string_view>& taken);

// The name as "GROUP/NAME".
std::string QualifiedName(const Library& library, EntryRef ref);

// An entry by the name a user types: "NAME" (every group searched) or
// "GROUP/NAME". An entry name may hold '/', so "A/B" is first the entry B of
// group A and, when there is none, the entry called "A/B".
struct Lookup {
    enum class Kind : std::uint8_t { Found, NotFound, Ambiguous };
    Kind kind = Kind::NotFound;
    EntryRef found;
    // Ambiguous: every entry of that name, in library order. NotFound: the
    // entries whose names come closest to it (by edit distance, or holding
    // it), closest first, at most five; empty when none comes close.
    std::vector<EntryRef> candidates;
};
Lookup FindByName(const Library& library, std::string_view name);

// Edits needed to turn one text into the other, counted in characters
// (UTF-8 code points), ASCII case ignored.
std::size_t EditDistance(std::string_view a, std::string_view b);

enum class BytesError : std::uint8_t {
    None,
    Empty,           // nothing to send
    BadHex,          // see `parse` (odd length or a bad pair, as the message box says)
    TooLong,         // more than the send buffer holds, checksum included
    NoSuchChecksum,  // a checksum name the catalogue does not know
};

struct EntryBytes {
    BytesError error = BytesError::None;
    msgtext::ParseResult parse;  // of a hex text
    std::vector<std::uint8_t> bytes;
};

// The bytes the entry sends: its hex text parsed as the message box parses
// it (or its text's bytes), then its checksum in its order.
EntryBytes BytesOf(const Entry& entry);

// True when `text` is well-formed UTF-8.
bool IsUtf8(std::string_view text);

}  // namespace library

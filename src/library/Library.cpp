/*
 * Holds the groups of named entries and keeps their rules on every edit: valid, unique names,
 * known checksums, and at most one entry per key. Each edit method returns an EditError and leaves
 * the library unchanged when it fails. AdoptGroup works on a copy so a failure partway leaves
 * nothing half added. Free helpers name keys, make free names, look entries up by plain or
 * "GROUP/NAME" name with near-miss suggestions, and compute the bytes an entry sends. EntryRef is
 * a pair of positions, so any insert or erase shifts the refs that follow it.
 */
#include "library/Library.h"

#include <algorithm>
#include <utility>

#include "msgtext/TextPieces.h"

namespace library {

namespace {

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The characters of `text`, each a UTF-8 sequence packed into one number
// (a byte that begins none stands alone), ASCII case folded.
std::vector<std::uint32_t> Characters(std::string_view text) {
    std::vector<std::uint32_t> characters;
    characters.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // Folding touches only bytes 'A' to 'Z', so bytes of multibyte sequences pass through
        // unchanged. For example, "A" packs to 0x61 and the two bytes C3 A9 pack to 0xC3A9.
        const std::size_t length = msgtext::CharLength(text, i);
        std::uint32_t packed = 0;
        for (std::size_t k = 0; k < length; ++k) {
            packed = (packed << 8) | static_cast<unsigned char>(FoldAscii(text[i + k]));
        }
        characters.push_back(packed);
        i += length;
    }
    return characters;
}

std::string Folded(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) c = FoldAscii(c);
    return folded;
}

EditError CheckName(std::string_view name) {
    // Interior spaces are allowed, but tabs, other control bytes and DEL are not, and neither is a
    // leading or trailing space.
    if (name.empty()) return EditError::EmptyName;
    if (!IsUtf8(name)) return EditError::BadName;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return EditError::BadName;
    }
    if (name.front() == ' ' || name.back() == ' ') return EditError::BadName;
    return EditError::None;
}

}  // namespace

std::string KeyName(int key) {
    // Out of range gives an empty string.
    if (key < kFirstKey || key > kLastKey) return {};
    return "F" + std::to_string(key);
}

int KeyFromName(std::string_view name) {
    // Accepts "F" or "f" and one or two digits, so "f5" gives 5 if it is in range. Anything else
    // gives 0, which KeyHolder and Check treat as no key.
    if (name.size() < 2 || name.size() > 3 || (name[0] != 'F' && name[0] != 'f')) return 0;
    int key = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        key = key * 10 + (name[i] - '0');
    }
    // "F01" is not a key's name.
    if (name[1] == '0') return 0;
    return key >= kFirstKey && key <= kLastKey ? key : 0;
}

bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = msgtext::CharLength(text, i);
        // A lone byte of 0x80 or above begins no sequence, so the text is not UTF-8.
        if (length == 1 && static_cast<unsigned char>(text[i]) >= 0x80) return false;
        i += length;
    }
    return true;
}

std::size_t Library::EntryCount() const {
    std::size_t count = 0;
    for (const Group& group : groups) count += group.entries.size();
    return count;
}

std::optional<std::size_t> Library::FindGroup(std::string_view name) const {
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].name == name) return g;
    }
    return std::nullopt;
}

std::optional<EntryRef> Library::FindEntry(std::size_t group, std::string_view name) const {
    if (group >= groups.size()) return std::nullopt;
    const std::vector<Entry>& entries = groups[group].entries;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        if (entries[e].name == name) return EntryRef{group, e};
    }
    return std::nullopt;
}

std::optional<EntryRef> Library::KeyHolder(int key) const {
    // Key 0 means no key, so it has no holder.
    if (key == 0) return std::nullopt;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (std::size_t e = 0; e < groups[g].entries.size(); ++e) {
            if (groups[g].entries[e].key == key) return EntryRef{g, e};
        }
    }
    return std::nullopt;
}

EditError Library::AddGroup(std::string name, std::size_t* added) {
    if (const EditError error = CheckName(name); error != EditError::None) return error;
    if (name.find('/') != std::string::npos) return EditError::SlashInGroupName;
    if (FindGroup(name)) return EditError::NameTaken;
    groups.push_back(Group{std::move(name), false, {}});
    if (added != nullptr) *added = groups.size() - 1;
    return EditError::None;
}

EditError Library::RenameGroup(std::size_t group, std::string name) {
    if (group >= groups.size()) return EditError::NoSuchGroup;
    if (const EditError error = CheckName(name); error != EditError::None) return error;
    if (name.find('/') != std::string::npos) return EditError::SlashInGroupName;
    // Renaming a group to its own current name is allowed, because the holder found is that same
    // group.
    if (const auto holder = FindGroup(name); holder && *holder != group) return EditError::NameTaken;
    groups[group].name = std::move(name);
    return EditError::None;
}

EditError Library::SetFolded(std::size_t group, bool folded) {
    if (group >= groups.size()) return EditError::NoSuchGroup;
    groups[group].folded = folded;
    return EditError::None;
}

EditError Library::MoveGroup(std::size_t group, std::size_t to) {
    if (group >= groups.size()) return EditError::NoSuchGroup;
    // The target index counts positions after the group is removed. With three groups,
    // MoveGroup(0, 10) clamps `to` to 2, so the group ends up last.
    to = std::min(to, groups.size() - 1);
    Group moving = std::move(groups[group]);
    groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(group));
    groups.insert(groups.begin() + static_cast<std::ptrdiff_t>(to), std::move(moving));
    return EditError::None;
}

EditError Library::DeleteGroup(std::size_t group) {
    if (group >= groups.size()) return EditError::NoSuchGroup;
    groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(group));
    return EditError::None;
}

EditError Library::AdoptGroup(Group group, std::string_view preferredName, std::size_t* added) {
    std::vector<std::string_view> taken;
    for (const Group& existing : groups) taken.push_back(existing.name);
    // The whole library is copied so that a failing entry discards the trial and leaves *this
    // untouched. The entries of `group` are moved out even when this happens.
    Library trial = *this;
    std::size_t index = 0;
    // FreeName adds " (2)", " (3)" and so on to a taken name. An empty or invalid preferred name
    // still fails here with CheckName's error.
    if (const EditError error = trial.AddGroup(FreeName(preferredName, taken), &index); error != EditError::None) {
        return error;
    }
    trial.groups[index].folded = group.folded;
    for (Entry& entry : group.entries) {
        // Each entry is checked against the trial, so two entries with the same name, or a key
        // held elsewhere in the library, fail the whole adoption.
        if (const EditError error = trial.Add(index, std::move(entry)); error != EditError::None) return error;
    }
    *this = std::move(trial);
    if (added != nullptr) *added = index;
    return EditError::None;
}

// `entry` is taken by non-const reference because a checksum name it accepts is rewritten to the
// checksum's own name. `self` is the entry being edited, left out of the name and key collision
// tests.
EditError Library::Check(Entry& entry, std::size_t group, std::optional<EntryRef> self) const {
    if (group >= groups.size()) return EditError::NoSuchGroup;
    if (const EditError error = CheckName(entry.name); error != EditError::None) return error;
    if (const auto holder = FindEntry(group, entry.name); holder && holder != self) return EditError::NameTaken;
    if (!IsUtf8(entry.text) || !IsUtf8(entry.note)) return EditError::NotUtf8;
    if (!entry.checksum.empty()) {
        const msgtext::Checksum* checksum = msgtext::FindChecksum(entry.checksum);
        if (checksum == nullptr) return EditError::NoSuchChecksum;
        entry.checksum = checksum->Name();
    } else if (entry.order) {
        // An order is only meaningful for a checksum, so an order without one is refused.
        return EditError::OrderWithoutChecksum;
    }
    if (entry.key != 0) {
        if (entry.key < kFirstKey || entry.key > kLastKey) return EditError::NoSuchKey;
        if (const auto holder = KeyHolder(entry.key); holder && holder != self) return EditError::KeyTaken;
    }
    return EditError::None;
}

EditError Library::Add(std::size_t group, Entry entry, EntryRef* added) {
    if (const EditError error = Check(entry, group, std::nullopt); error != EditError::None) return error;
    groups[group].entries.push_back(std::move(entry));
    if (added != nullptr) *added = EntryRef{group, groups[group].entries.size() - 1};
    return EditError::None;
}

EditError Library::Edit(EntryRef ref, Entry entry) {
    // Check only validates the group index, so the entry index is tested here first.
    if (!Holds(ref)) return EditError::NoSuchEntry;
    if (const EditError error = Check(entry, ref.group, ref); error != EditError::None) return error;
    groups[ref.group].entries[ref.entry] = std::move(entry);
    return EditError::None;
}

EditError Library::Rename(EntryRef ref, std::string name) {
    if (!Holds(ref)) return EditError::NoSuchEntry;
    // The rename goes through Edit so the new name gets the full Check, with the entry itself
    // excluded from the collision.
    Entry renamed = At(ref);
    renamed.name = std::move(name);
    return Edit(ref, std::move(renamed));
}

EditError Library::Duplicate(EntryRef ref, EntryRef* copy) {
    if (!Holds(ref)) return EditError::NoSuchEntry;
    std::vector<Entry>& entries = groups[ref.group].entries;
    std::vector<std::string_view> taken;
    for (const Entry& entry : entries) taken.push_back(entry.name);
    Entry duplicate = entries[ref.entry];
    // The name is made free within its group, such as "Ping" becoming "Ping (2)". The key is
    // cleared because only one entry may hold a key. The copy does not go through Check.
    duplicate.name = FreeName(duplicate.name, taken);
    duplicate.key = 0;
    // The copy goes straight after the original, so refs to later entries in the group shift by
    // one.
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(ref.entry) + 1, std::move(duplicate));
    if (copy != nullptr) *copy = EntryRef{ref.group, ref.entry + 1};
    return EditError::None;
}

EditError Library::Delete(EntryRef ref) {
    if (!Holds(ref)) return EditError::NoSuchEntry;
    std::vector<Entry>& entries = groups[ref.group].entries;
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(ref.entry));
    return EditError::None;
}

EditError Library::Move(EntryRef ref, std::size_t group, std::size_t index, EntryRef* moved) {
    if (!Holds(ref)) return EditError::NoSuchEntry;
    if (group >= groups.size()) return EditError::NoSuchGroup;
    // Names only need checking when the entry changes group; within its own group it keeps its
    // name.
    if (group != ref.group && FindEntry(group, At(ref).name)) return EditError::NameTaken;
    std::vector<Entry>& from = groups[ref.group].entries;
    Entry moving = std::move(from[ref.entry]);
    from.erase(from.begin() + static_cast<std::ptrdiff_t>(ref.entry));
    std::vector<Entry>& to = groups[group].entries;
    // The index counts positions after removal. Moving A within [A,B,C] to index 2 erases it to
    // give [B,C], then inserts it to give [B,C,A].
    index = std::min(index, to.size());
    to.insert(to.begin() + static_cast<std::ptrdiff_t>(index), std::move(moving));
    if (moved != nullptr) *moved = EntryRef{group, index};
    return EditError::None;
}

// If "Ping" and "Ping (2)" are both taken, the result is "Ping (3)". The loop ends because `taken`
// is finite.
std::string FreeName(std::string_view name, const std::vector<std::string_view>& taken) {
    auto isTaken = [&](std::string_view candidate) {
        return std::find(taken.begin(), taken.end(), candidate) != taken.end();
    };
    if (!isTaken(name)) return std::string(name);
    for (std::size_t n = 2;; ++n) {
        std::string candidate = std::string(name) + " (" + std::to_string(n) + ")";
        if (!isTaken(candidate)) return candidate;
    }
}

std::string QualifiedName(const Library& library, EntryRef ref) {
    // The ref is not checked, so it must name an entry the library holds.
    return library.Groups()[ref.group].name + "/" + library.At(ref).name;
}

// Levenshtein distance over packed characters, kept in two rows. ASCII case is ignored and a
// multibyte character counts as one, so "ping" against "Pong" is 1.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    const std::vector<std::uint32_t> left = Characters(a);
    const std::vector<std::uint32_t> right = Characters(b);
    std::vector<std::size_t> previous(right.size() + 1);
    std::vector<std::size_t> current(right.size() + 1);
    for (std::size_t j = 0; j <= right.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= left.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= right.size(); ++j) {
            const std::size_t replace = previous[j - 1] + (left[i - 1] == right[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, replace});
        }
        // After the swap, `previous` holds row i, which is why the answer is read from `previous`
        // at the end.
        std::swap(previous, current);
    }
    return previous[right.size()];
}

Lookup FindByName(const Library& library, std::string_view name) {
    Lookup lookup;
    // The split is at the first slash. Group names cannot hold '/', but entry names may.
    if (const std::size_t slash = name.find('/'); slash != std::string_view::npos) {
        if (const auto group = library.FindGroup(name.substr(0, slash))) {
            if (const auto entry = library.FindEntry(*group, name.substr(slash + 1))) {
                lookup.kind = Lookup::Kind::Found;
                lookup.found = *entry;
                return lookup;
            }
        }
    }
    const std::vector<Group>& groups = library.Groups();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // A plain name is sought in every group. One hit is Found; several give Ambiguous with the
        // candidates in group order.
        if (const auto entry = library.FindEntry(g, name)) lookup.candidates.push_back(*entry);
    }
    if (lookup.candidates.size() == 1) {
        lookup.kind = Lookup::Kind::Found;
        lookup.found = lookup.candidates.front();
        lookup.candidates.clear();
        return lookup;
    }
    if (lookup.candidates.size() > 1) {
        lookup.kind = Lookup::Kind::Ambiguous;
        return lookup;
    }

    // Not there: the names a slip of the keyboard or a half-remembered name
    // would have meant. "GROUP/NAME" is held against the qualified names and
    // its NAME against the names (a wrong group, a right name), the group
    // that matches coming first.
    const std::size_t slash = name.find('/');
    const std::string_view namePart = slash == std::string_view::npos ? name : name.substr(slash + 1);
    // The allowed distance is a third of the query's characters but at least 2: a 12-character
    // query allows 4, and a 5-character one allows 2.
    const std::size_t allowed = std::max<std::size_t>(2, Characters(name).size() / 3);
    const std::string foldedName = Folded(name);
    const std::string foldedPart = Folded(namePart);
    struct Near {
        std::size_t distance;
        std::size_t qualifiedDistance;
        EntryRef ref;
    };
    std::vector<Near> near;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (std::size_t e = 0; e < groups[g].entries.size(); ++e) {
            const EntryRef ref{g, e};
            const std::string& entryName = groups[g].entries[e].name;
            const std::string qualifiedName = QualifiedName(library, ref);
            std::size_t distance = EditDistance(name, entryName);
            // Without a slash this stays 0, so it never decides the order.
            std::size_t qualifiedDistance = 0;
            if (slash != std::string_view::npos) {
                qualifiedDistance = EditDistance(name, qualifiedName);
                distance = std::min({distance, qualifiedDistance, EditDistance(namePart, entryName)});
            }
            // A substring hit needs at least two bytes of the name part. The qualified test uses
            // the whole folded query.
            const bool holds = foldedPart.size() >= 2 &&
                (Folded(entryName).find(foldedPart) != std::string::npos ||
                 Folded(qualifiedName).find(foldedName) != std::string::npos);
            if (distance <= allowed || holds) near.push_back({distance, qualifiedDistance, ref});
        }
    }
    // Ties in distance go to the smaller qualified distance, which puts the entry in the named
    // group first. The stable sort keeps library order among equal pairs.
    std::stable_sort(near.begin(), near.end(), [](const Near& a, const Near& b) {
        return a.distance != b.distance ? a.distance < b.distance : a.qualifiedDistance < b.qualifiedDistance;
    });
    // At most five suggestions; `kind` is left as the Lookup was constructed.
    for (std::size_t i = 0; i < near.size() && i < 5; ++i) lookup.candidates.push_back(near[i].ref);
    return lookup;
}

EntryBytes BytesOf(const Entry& entry) {
    EntryBytes result;
    const msgtext::Checksum* checksum = nullptr;
    // An unknown checksum is reported before the text is looked at.
    if (!entry.checksum.empty()) {
        checksum = msgtext::FindChecksum(entry.checksum);
        if (checksum == nullptr) {
            result.error = BytesError::NoSuchChecksum;
            return result;
        }
    }
    if (entry.mode == TextMode::Hex) {
        result.parse = msgtext::ParseHexBytes(entry.text, result.bytes);
        if (result.parse.error != msgtext::ParseError::None) {
            result.error =
                result.parse.error == msgtext::ParseError::TooLong ? BytesError::TooLong : BytesError::BadHex;
            return result;
        }
    } else {
        // Text mode sends the characters' bytes as they are, with no escapes, up to the send
        // buffer's size.
        if (entry.text.size() > msgtext::kSendBufferSize) {
            result.error = BytesError::TooLong;
            return result;
        }
        result.bytes.assign(entry.text.begin(), entry.text.end());
    }
    // Emptiness is tested before the checksum, so a checksum on its own never makes an entry
    // sendable.
    if (result.bytes.empty()) {
        result.error = BytesError::Empty;
        return result;
    }
    if (checksum != nullptr) {
        // The checksum must fit too: with a 2-byte checksum, text one byte short of the buffer
        // size fails. The bytes are cleared so that none are reported.
        if (result.bytes.size() + checksum->Size() > msgtext::kSendBufferSize) {
            result.error = BytesError::TooLong;
            result.bytes.clear();
            return result;
        }
        // The entry's own byte order is used if it has one, otherwise the checksum's usual order.
        msgtext::AppendChecksum(result.bytes, *checksum, entry.order.value_or(checksum->UsualOrder()));
    }
    return result;
}

}  // namespace library

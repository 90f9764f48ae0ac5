#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "library/Library.h"

// The lists of other tools, in and out: the macro files of CuteCom and of
// the terminals it follows (.tmf), and Packet Sender's exported packets.
// Pure: the caller reads and writes the files.
namespace library {

enum class SkipReason : std::uint8_t {
    NoCommand,       // a named macro whose command line is empty or missing
    HttpRequest,     // an HTTP(S) request (`detail`: its method), not a message of its own
    NoBytes,         // nothing to send
    BadHex,          // data that is not hexadecimal pairs (`detail`: as written)
    TooLong,         // more than the send buffer holds
    NoSuchChecksum,  // (export) a checksum this program does not know
};

// An entry that was not taken.
struct Skipped {
    int line = 0;  // where it begins in the file read; 0 for an export
    std::string name;
    SkipReason reason = SkipReason::NoBytes;
    std::string detail;
};

// An entry taken under another name: the file's name was empty, not one
// line of text, or another entry's.
struct Renamed {
    std::string from;
    std::string to;
};

struct Import {
    bool recognised = false;  // false: not a file of that kind, nothing taken
    Group group;              // unnamed: Library::AdoptGroup names it
    std::vector<Skipped> skipped;
    std::vector<Renamed> renamed;
};

// A macro file: the line "# Terminal macro file v2", then a name line and a
// command line for each macro. In a command, "$" and two hex digits are one
// byte; every other character is its own bytes. Empty slots (a name and an
// empty command, as CuteCom writes its unused buttons) are passed over; a
// macro without a name takes its button's, "M1", "M2"... A command of
// printable text becomes an "asc" entry, any other a "hex" one.
Import ImportTmf(std::string_view text);

// Packet Sender's packet list (its "Export Database" file, or its own
// packets.ini): each packet becomes a "hex" entry, noted with its protocol
// and peer, in the list's order. HTTP requests are not taken.
Import ImportPacketSender(std::string_view text);

struct TmfExport {
    std::string text;
    std::vector<Skipped> skipped;
};

// The entries as a macro file, each command the bytes the entry sends
// (checksum included): printable ASCII as it is, any other byte and "$"
// itself as "$hh". Groups are not kept: their entries follow each other.
TmfExport ExportTmf(const Library& library);
TmfExport ExportTmf(const Library& library, std::size_t group);

}  // namespace library

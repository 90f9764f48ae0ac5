/*
 * Turns the window's controls into a text map of settings and back, and does the same for the
 * serial line box's values and the rule table's port. Capture reads each control through
 * IDialogHost, stores parity as its letter, keeps only numbers that parse, and finally drops any
 * value longer than its control takes. Restore goes key by key, so a value that is missing, too
 * long or unreadable leaves its control untouched. Restore's order matters: texts first, then the
 * clicks whose handlers read them, then the repeat count, then one UpdateData. The serial-control
 * and answer-port pairs take a struct by value and overwrite only the fields whose stored text
 * reads right.
 */
#include "app/RememberedSettings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

#include "app/OvelinDlg.h"
#include "app/RadioGroups.h"
#include "app/WindowResponder.h"
#include "comm/serial/SerialLine.h"
#include "msgtext/Utilities.h"

namespace app {

namespace {

// Pairs a settings key with the control id whose text it holds. Capture and restore walk the same
// tables, so each key stays tied to one control in both directions.
struct TextSetting {
    const char* key;
    int id;
};
// Edits that take an unsigned or a signed 32-bit number.
constexpr TextSetting kUnsignedEdits[] = {{key::ReplyTimeout, ctl::ReplyTimeout}, {key::RepeatDelay, ctl::RepeatDelay}};
constexpr TextSetting kSignedEdits[] = {{key::DestPort, ctl::DestPort}, {key::WatchPort, ctl::WatchPort}};
// Combo boxes take any text: a typed one stays as typed.
constexpr TextSetting kCombos[] = {{key::Port, ctl::PortBox},
                                   {key::Baud, ctl::BaudBox},
                                   {key::Parity, ctl::ParityBox},
                                   {key::DataBits, ctl::DataBitsBox},
                                   {key::StopBits, ctl::StopBitsBox}};

// The file holds a parity the box lists by its letter (N, O, E, S, M), in
// no language; the box shows it by its name. Files written before held the
// name, which is taken as it is.
std::string ParityForFile(const std::string& shown) {
    namespace line = Comm::serialline;
    // A listed name becomes the letter at the same index, so the name at position 2 is stored as
    // kParityLetters[2]. A text not in the list gives a negative index and is stored exactly as
    // shown.
    const std::int32_t index = line::FindName(line::kParityNames, shown);
    return index < 0 ? shown : std::string(1, line::kParityLetters[index]);
}

// Undoes ParityForFile. Only a one-character text is looked up among the letters, and its position
// picks the shown name. An empty text, a longer one such as an older file's name, or an unknown
// letter comes back unchanged.
std::string ParityForBox(const std::string& stored) {
    namespace line = Comm::serialline;
    const std::string_view letters = line::kParityLetters;
    const std::size_t index = stored.size() == 1 ? letters.find(stored.front()) : std::string_view::npos;
    return index == std::string_view::npos ? stored : line::kParityNames[index];
}

// The checked button of a group, as the index a settings value names.
template <std::size_t N>
std::optional<int> GroupIndex(const SettingsMap& settings, const char* name) {
    // Yields nothing when the key is absent, its text does not parse as a signed number, or the
    // number lies outside 0..N-1. With N = 3, "3" and "-1" are both refused and "2" is returned.
    const auto found = settings.find(name);
    std::int32_t index = 0;
    if (found == settings.end() || !ParseSigned(found->second, index) || index < 0 ||
        index >= static_cast<std::int32_t>(N)) {
        return std::nullopt;
    }
    return index;
}

std::optional<std::uint32_t> ParseDottedIp(const std::string& text) {
    std::vector<std::string> pieces;
    msgtext::SplitText(text, ".", pieces);
    if (pieces.size() != 4) return std::nullopt;
    std::uint32_t address = 0;
    for (const std::string& piece : pieces) {
        std::uint32_t field = 0;
        if (!ParseUnsigned(piece, field) || field > 255) return std::nullopt;
        address = (address << 8) | field;
    }
    return address;
}

// Only the message key may reach kLongestMessageText bytes; every other key stops at
// kLongestOtherText. Capture applies this through erase_if and restore through Find, so a value
// that is too long is neither written nor read back.
bool FitsItsControl(std::string_view name, const std::string& value) {
    return value.size() <= (name == key::Message ? kLongestMessageText : kLongestOtherText);
}

// The value of `name`, unless it is missing or longer than its control takes.
const std::string* Find(const SettingsMap& settings, const char* name) {
    // An absent key and a too-long value look the same to callers: both give nullptr, and the
    // control is left as it is.
    const auto found = settings.find(name);
    return found == settings.end() || !FitsItsControl(name, found->second) ? nullptr : &found->second;
}

// Every key the window counts as remembered. This includes the checksum and library keys, which no
// function in this file reads or writes.
constexpr const char* kKeys[] = {key::Channel,
                                 key::Port,
                                 key::Baud,
                                 key::Parity,
                                 key::DataBits,
                                 key::StopBits,
                                 key::DestIp,
                                 key::DestPort,
                                 key::WatchPort,
                                 key::ModbusTcp,
                                 key::ReplyTimeout,
                                 key::SendMode,
                                 key::RepeatCount,
                                 key::RepeatDelay,
                                 key::ViewMode,
                                 key::Message,
                                 key::Rts,
                                 key::Dtr,
                                 key::Rs485,
                                 key::Rs485RtsOnSend,
                                 key::Rs485RtsAfterSend,
                                 key::Rs485DelayBefore,
                                 key::Rs485DelayAfter,
                                 key::QuietGap,
                                 key::QuietGapInCharacters,
                                 key::ModbusWords,
                                 key::Checksum,
                                 key::LibraryFile,
                                 key::LibraryShown,
                                 key::AnswerPortNumber,
                                 key::AnswerAllAddresses};

}  // namespace

// Builds a fresh map on each call. Parity is first copied from its box like the other combos and
// then replaced in place by its letter.
SettingsMap CaptureSettings(const IDialogHost& host) {
    SettingsMap settings;
    for (const auto& [name, id] : kCombos) settings[name] = host.GetControlText(id);
    settings[key::Parity] = ParityForFile(settings[key::Parity]);
    std::uint32_t number = 0;
    std::int32_t signedNumber = 0;
    // A number that parses is written back as std::to_string of its value. One that does not parse
    // leaves its key out, so a later restore keeps that control's current text.
    for (const auto& [name, id] : kUnsignedEdits) {
        if (ParseUnsigned(host.GetControlText(id), number)) settings[name] = std::to_string(number);
    }
    // The repeat count is read like the unsigned edits but kept out of kUnsignedEdits, because
    // restore must set it separately, after the channel click.
    if (ParseUnsigned(host.GetControlText(ctl::RepeatCount), number))
        settings[key::RepeatCount] = std::to_string(number);
    for (const auto& [name, id] : kSignedEdits) {
        if (ParseSigned(host.GetControlText(id), signedNumber)) settings[name] = std::to_string(signedNumber);
    }
    // Stored as dotted text, which ParseDottedIp reads back on restore.
    settings[key::DestIp] = msgtext::HostOrderIpText(host.GetIpAddress(ctl::DestIp));
    // When no button in a group is checked, ReadRadioGroup gives -1 and that group's key is simply
    // absent from the map.
    for (const auto& [name, index] : {std::pair{key::Channel, ReadRadioGroup(host, kChannelGroup)},
                                      std::pair{key::SendMode, ReadRadioGroup(host, kModeGroup)},
                                      std::pair{key::ViewMode, ReadRadioGroup(host, kViewGroup)}}) {
        if (index >= 0) settings[name] = std::to_string(index);
    }
    // Check boxes are stored as "1" or "0", the only two texts restore accepts for them.
    settings[key::ModbusTcp] = host.IsChecked(ctl::ModbusTcp) ? "1" : "0";
    settings[key::Message] = host.GetControlText(ctl::Message);
    settings[key::ModbusWords] = host.IsChecked(ctl::ModbusWords) ? "1" : "0";
    // Runs after every key is filled, so a single pass removes any value too long for its control,
    // such as an overlong message.
    std::erase_if(settings, [](const auto& setting) { return !FitsItsControl(setting.first, setting.second); });
    return settings;
}

bool IsRememberedKey(std::string_view name) {
    // The keys are const char*, but comparing with a string_view compares their text, not their
    // addresses. The search is linear over kKeys.
    return std::find(std::begin(kKeys), std::end(kKeys), name) != std::end(kKeys);
}

void RestoreSettings(COvelinDlg& dialog, IDialogHost& host, const SettingsMap& settings) {
    // Texts first, so that the reads the clicks below make find them.
    for (const auto& [name, id] : kCombos) {
        const std::string* text = Find(settings, name);
        if (text == nullptr) continue;
        // The file holds the parity letter while the box lists names, so only this combo goes
        // through ParityForBox.
        host.SetControlText(id, id == ctl::ParityBox ? ParityForBox(*text) : *text);
    }
    std::uint32_t number = 0;
    std::int32_t signedNumber = 0;
    for (const auto& [name, id] : kUnsignedEdits) {
        const std::string* text = Find(settings, name);
        // Each stored number is parsed again and written as to_string of its value, so text that
        // is not a number never reaches the edit.
        if (text && ParseUnsigned(*text, number)) host.SetControlText(id, std::to_string(number));
    }
    for (const auto& [name, id] : kSignedEdits) {
        const std::string* text = Find(settings, name);
        if (text && ParseSigned(*text, signedNumber)) host.SetControlText(id, std::to_string(signedNumber));
    }
    if (const std::string* text = Find(settings, key::DestIp)) {
        // An address that does not read as four numbers from 0 to 255 leaves the IP control
        // unchanged.
        if (const auto address = ParseDottedIp(*text)) host.SetIpAddress(ctl::DestIp, *address);
    }
    if (const std::string* text = Find(settings, key::Message)) host.SetControlText(ctl::Message, *text);
    // Only "0" or "1" is accepted. The handler runs after the box is set, as a user's click would,
    // so the controls it governs follow the restored state.
    if (const std::string* flag = Find(settings, key::ModbusTcp); flag != nullptr && (*flag == "0" || *flag == "1")) {
        host.SetChecked(ctl::ModbusTcp, *flag == "1");
        dialog.OnModbusTcpClicked();
    }
    // A view index outside the group is refused by GroupIndex, and the buttons stay as they are.
    if (const auto view = GroupIndex<kViewGroup.size()>(settings, key::ViewMode)) {
        WriteRadioGroup(host, kViewGroup, *view);
    }
    if (const std::string* text = Find(settings, key::ModbusWords); text && (*text == "0" || *text == "1")) {
        host.SetChecked(ctl::ModbusWords, *text == "1");
        dialog.OnModbusWordsClicked();
    }

    // A channel or send mode that differs is clicked, as a user would.
    const auto channel = GroupIndex<kChannelGroup.size()>(settings, key::Channel);
    // The stored index is compared with the button checked now, so an unchanged channel fires no
    // handler. If no button is checked, the current value is -1, which never equals a valid index,
    // so the click still happens.
    if (channel && *channel != ReadRadioGroup(host, kChannelGroup)) {
        WriteRadioGroup(host, kChannelGroup, *channel);
        dialog.OnChannelClicked();
    }
    const auto mode = GroupIndex<kModeGroup.size()>(settings, key::SendMode);
    if (mode && *mode != ReadRadioGroup(host, kModeGroup)) {
        WriteRadioGroup(host, kModeGroup, *mode);
        dialog.OnModeClicked();
    }
    // After the channel: choosing one sets the count to 0.
    const std::string* count = Find(settings, key::RepeatCount);
    if (count && ParseUnsigned(*count, number)) host.SetControlText(ctl::RepeatCount, std::to_string(number));

    // A single read of all controls into the dialog's fields, after every text and click above.
    dialog.UpdateData(true);
}

namespace {

// The delays the box offers.
constexpr std::uint32_t kLongestDelayMs = 1000;

// Pointer-to-member tables let one loop read or write each bool of the settings struct by key, in
// both capture and restore.
struct FlagSetting {
    const char* key;
    bool platform::SerialControlSettings::*flag;
};
constexpr FlagSetting kLineFlags[] = {{key::Rts, &platform::SerialControlSettings::rts},
                                      {key::Dtr, &platform::SerialControlSettings::dtr}};
struct Rs485Flag {
    const char* key;
    bool platform::Rs485Settings::*flag;
};
constexpr Rs485Flag kRs485Flags[] = {{key::Rs485, &platform::Rs485Settings::enabled},
                                     {key::Rs485RtsOnSend, &platform::Rs485Settings::rtsOnSend},
                                     {key::Rs485RtsAfterSend, &platform::Rs485Settings::rtsAfterSend}};
struct Rs485Delay {
    const char* key;
    int platform::Rs485Settings::*delay;
};
constexpr Rs485Delay kRs485Delays[] = {{key::Rs485DelayBefore, &platform::Rs485Settings::delayBeforeSendMs},
                                       {key::Rs485DelayAfter, &platform::Rs485Settings::delayAfterSendMs}};

// Changes `flag` only when the text is exactly "0" or "1". Any other text, or an absent key, keeps
// the value passed in.
void ReadFlag(const SettingsMap& settings, const char* name, bool& flag) {
    if (const std::string* text = Find(settings, name); text != nullptr && (*text == "0" || *text == "1")) {
        flag = *text == "1";
    }
}

}  // namespace

// Adds to the caller's map without clearing it. The delays and the gap go in as decimal
// milliseconds.
void CaptureSerialControl(const platform::SerialControlSettings& control, SettingsMap& settings) {
    for (const auto& [name, flag] : kLineFlags) settings[name] = control.*flag ? "1" : "0";
    for (const auto& [name, flag] : kRs485Flags) settings[name] = control.rs485.*flag ? "1" : "0";
    for (const auto& [name, delay] : kRs485Delays) settings[name] = std::to_string(control.rs485.*delay);
    settings[key::QuietGap] = std::to_string(control.gap.milliseconds);
    settings[key::QuietGapInCharacters] = control.gap.modbusCharacters ? "1" : "0";
}

// `current` is a copy and is overwritten field by field, so a bad entry keeps only its own field's
// old value.
platform::SerialControlSettings RestoreSerialControl(platform::SerialControlSettings current,
                                                     const SettingsMap& settings) {
    for (const auto& [name, flag] : kLineFlags) ReadFlag(settings, name, current.*flag);
    for (const auto& [name, flag] : kRs485Flags) ReadFlag(settings, name, current.rs485.*flag);
    for (const auto& [name, delay] : kRs485Delays) {
        std::uint32_t number = 0;
        const std::string* text = Find(settings, name);
        // Delays above kLongestDelayMs are refused: "1500" keeps the current delay, while "250" is
        // taken.
        if (text && ParseUnsigned(*text, number) && number <= kLongestDelayMs) {
            current.rs485.*delay = static_cast<int>(number);
        }
    }
    std::uint32_t gap = 0;
    // The gap must lie between 1 and kLongestQuietGapMs, so "0" is refused.
    if (const std::string* text = Find(settings, key::QuietGap); text && ParseUnsigned(*text, gap) && gap >= 1 &&
        gap <= static_cast<std::uint32_t>(platform::kLongestQuietGapMs)) {
        current.gap.milliseconds = static_cast<int>(gap);
    }
    ReadFlag(settings, key::QuietGapInCharacters, current.gap.modbusCharacters);
    return current;
}

void CaptureAnswerPort(const AnswerPort& port, SettingsMap& settings) {
    settings[key::AnswerPortNumber] = std::to_string(port.port);
    settings[key::AnswerAllAddresses] = port.allAddresses ? "1" : "0";
}

AnswerPort RestoreAnswerPort(AnswerPort current, const SettingsMap& settings) {
    std::uint32_t number = 0;
    // Only 1..65535 is accepted, so the cast to uint16_t never wraps. "0" or "70000" keeps the
    // current port.
    if (const std::string* text = Find(settings, key::AnswerPortNumber);
        text && ParseUnsigned(*text, number) && number >= 1 && number <= 65535) {
        current.port = static_cast<std::uint16_t>(number);
    }
    ReadFlag(settings, key::AnswerAllAddresses, current.allAddresses);
    return current;
}

}  // namespace app

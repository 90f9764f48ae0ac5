#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "app/DialogHost.h"
#include "msgtext/MessageCodec.h"
#include "platform/serial/ModemLines.h"

namespace app {

class COvelinDlg;
struct AnswerPort;

// What the window remembers between runs, by key, as text: the channel, the
// serial port and line settings, the peer's IP address and port, the listen
// port, the time-out, the send mode with its count and delay, the view mode
// and the message. Keys the window does not know are left alone.
using SettingsMap = std::map<std::string, std::string>;

namespace key {
inline constexpr char Channel[] = "channel";
inline constexpr char Port[] = "serial/port";
inline constexpr char Baud[] = "serial/baud";
inline constexpr char Parity[] = "serial/parity";
inline constexpr char DataBits[] = "serial/dataBits";
inline constexpr char StopBits[] = "serial/stopBits";
inline constexpr char DestIp[] = "network/destIp";
inline constexpr char DestPort[] = "network/destPort";
inline constexpr char WatchPort[] = "network/watchPort";
inline constexpr char ModbusTcp[] = "network/modbusTcp";
inline constexpr char ReplyTimeout[] = "send/timeoutMs";
inline constexpr char SendMode[] = "send/mode";
inline constexpr char RepeatCount[] = "send/count";
inline constexpr char RepeatDelay[] = "send/delayMs";
inline constexpr char ViewMode[] = "view/mode";
inline constexpr char ModbusWords[] = "view/modbus";
inline constexpr char Message[] = "message";
// The "串口设置" box.
inline constexpr char Rts[] = "serial/rts";
inline constexpr char Dtr[] = "serial/dtr";
inline constexpr char Rs485[] = "serial/rs485";
inline constexpr char Rs485RtsOnSend[] = "serial/rs485RtsOnSend";
inline constexpr char Rs485RtsAfterSend[] = "serial/rs485RtsAfterSend";
inline constexpr char Rs485DelayBefore[] = "serial/rs485DelayBeforeMs";
inline constexpr char Rs485DelayAfter[] = "serial/rs485DelayAfterMs";
inline constexpr char QuietGap[] = "serial/quietGapMs";
inline constexpr char QuietGapInCharacters[] = "serial/quietGapInCharacters";
// The checksum "CRC校验" appends, by its catalogue name; the message library's file.
inline constexpr char Checksum[] = "send/checksum";
inline constexpr char LibraryFile[] = "library/file";
inline constexpr char LibraryShown[] = "library/shown";
// The rule table's UDP or TCP port, and whether its TCP server listens on
// every address.
inline constexpr char AnswerPortNumber[] = "answer/port";
inline constexpr char AnswerAllAddresses[] = "answer/allAddresses";
}  // namespace key

// Whether `name` is one of the keys above.
bool IsRememberedKey(std::string_view name);

// The longest values kept, in bytes; a longer one is neither remembered nor
// taken back. The message: the text of a full frame (the most the send
// buffer holds) as "整理发送报文" writes it, three characters a byte. Any
// other value: a device path (PATH_MAX); the numbers and list items are
// far shorter.
inline constexpr std::size_t kLongestMessageText = 3 * msgtext::kSendBufferSize;
inline constexpr std::size_t kLongestOtherText = 4096;

// The settings as the window shows them now: what its controls hold, typed
// or chosen, also where the fields have not read it yet. A number the
// window's own read would refuse is left out.
SettingsMap CaptureSettings(const IDialogHost& host);

// Puts settings into the window the way a user would: the texts typed into
// their controls, a changed channel or send mode clicked (so the handlers
// show their controls), then one read of every control into the fields.
// Each value is checked on its own: one that is missing, or that its control
// would not take, leaves the control as it is.
void RestoreSettings(COvelinDlg& dialog, IDialogHost& host, const SettingsMap& settings);

// The "串口设置" box's values, as 0/1 and milliseconds.
void CaptureSerialControl(const platform::SerialControlSettings& control, SettingsMap& settings);
// `current` with every value of `settings` that reads right in its place.
platform::SerialControlSettings RestoreSerialControl(platform::SerialControlSettings current,
                                                     const SettingsMap& settings);

// The rule table's port, as a number and 0/1.
void CaptureAnswerPort(const AnswerPort& port, SettingsMap& settings);
// `current` with every value of `settings` that reads right in its place.
AnswerPort RestoreAnswerPort(AnswerPort current, const SettingsMap& settings);

}  // namespace app

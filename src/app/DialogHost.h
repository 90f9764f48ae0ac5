#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace app {

// Control ids of the main window and the About box.
namespace ctl {
inline constexpr int Cancel = 2;  // "退出"
inline constexpr int About = 3;   // "关于"
inline constexpr int ReplyTimeout = 1084;
inline constexpr int RepeatCount = 1085;
inline constexpr int ReplyView = 1086;
inline constexpr int RepeatDelay = 1087;
inline constexpr int DestPort = 1088;
inline constexpr int WatchPort = 1089;
inline constexpr int Send = 1155;
inline constexpr int AppendCrc = 1157;
inline constexpr int Message = 1158;
inline constexpr int PortBox = 1159;
inline constexpr int BaudBox = 1160;
inline constexpr int ParityBox = 1161;
inline constexpr int DataBitsBox = 1162;
inline constexpr int StopBitsBox = 1163;
inline constexpr int Clear = 1164;
inline constexpr int Tidy = 1165;
inline constexpr int ViewHex = 1166;
inline constexpr int ViewAsc = 1167;
inline constexpr int ModeSingle = 1168;
inline constexpr int ModeLoop = 1169;
inline constexpr int Listen = 1170;
inline constexpr int RepeatCaption = 1171;
inline constexpr int RepeatUnit = 1172;
inline constexpr int ChannelSerial = 1173;
inline constexpr int ChannelUdp = 1174;
inline constexpr int DestIp = 1175;
inline constexpr int PortLabel = 1176;
inline constexpr int ParityLabel = 1177;
inline constexpr int StopBitsLabel = 1178;
inline constexpr int DataBitsLabel = 1179;
inline constexpr int AppendBcc = 1180;
inline constexpr int ChannelTcp = 1181;
inline constexpr int StatsLabel = 1190;   // "统计"
inline constexpr int Stats = 1191;        // the statistics line under the reply view
inline constexpr int Status = 1192;       // what the channel holds open, and the log file, under it
inline constexpr int ModbusTcp = 1193;    // "Modbus TCP": the TCP channel's MBAP header
inline constexpr int ModbusWords = 1194;  // "Modbus": each entry's frames in words under it
}  // namespace ctl

// The command ids of the window menu's items: About, and logging to a file.
inline constexpr unsigned kAboutCommand = 16;
inline constexpr unsigned kLogCommand = 0x100;

// Result codes of the modal run.
inline constexpr int kResultCancel = 2;

// How an entry put in front of the reply view is shown: as it is, or with
// its first line in red (a reply whose CRC is wrong). Its text is the same
// either way, so a copy of it holds the entry's bytes and nothing else.
enum class EntryMark { None, Alert };

// An item of a combo box's list: `text` is what choosing it puts in the box,
// `label` what the list shows for it.
struct ComboItem {
    std::string text;
    std::string label;
};

enum class BoxIcon { Information, Warning, Error };

// Everything the window logic asks of the toolkit, by control id. Texts are
// UTF-8. Multi-line edits give and take "\r\n" line ends. GUI thread only.
class IDialogHost {
public:
    virtual ~IDialogHost() = default;

    virtual void ShowControl(int id, bool show) = 0;
    virtual void EnableControl(int id, bool enable) = 0;
    // Edits, labels, buttons, check boxes; for a combo box its edit part.
    virtual void SetControlText(int id, const std::string& text) = 0;
    virtual std::string GetControlText(int id) const = 0;
    // Multi-line edits: `front` goes before the text, then the text is cut to
    // its first `limit` bytes; the edit then holds what setting the whole
    // text would have left. The reply view takes each entry this way, shown
    // as `mark` says.
    virtual void PrependControlText(int id, const std::string& front, std::size_t limit,
                                    EntryMark mark = EntryMark::None) = 0;
    // Radio buttons and check boxes.
    virtual void SetChecked(int id, bool checked) = 0;
    virtual bool IsChecked(int id) const = 0;
    // Combo boxes: appending does not sort; a bad index selects nothing.
    virtual void ComboAppend(int id, const std::string& item) = 0;
    virtual void ComboSelect(int id, int index) = 0;
    // Replaces the list. The box's text stays as it is, typed or chosen; the
    // item equal to it, if any, becomes the current one.
    virtual void ComboSetItems(int id, const std::vector<ComboItem>& items) = 0;
    // IPv4 address control: first field in the most significant byte.
    virtual void SetIpAddress(int id, std::uint32_t address) = 0;
    virtual std::uint32_t GetIpAddress(int id) const = 0;
    // Window timer 1: starting replaces a running one; each period the host
    // calls OnRepeatTimer(1).
    virtual void StartTimer1(std::uint32_t periodMs) = 0;
    virtual void StopTimer1() = 0;
    // Modal; returns when the box is closed.
    virtual void MessageBox(const std::string& text, const std::string& caption, BoxIcon icon) = 0;
    // Modal question with "是" and "否"; true for yes.
    virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
    virtual void FocusControl(int id) = 0;
    virtual void SetTitle(const std::string& title) = 0;
    // Separator, then the item; choosing it calls OnSysCommand(command).
    virtual void AppendMenuItem(unsigned command, const std::string& text) = 0;
    // Shows the item with or without a check mark.
    virtual void SetMenuItemChecked(unsigned command, bool checked) = 0;
    // Asks for the file to log to (modal); empty when the user cancels.
    virtual std::string AskLogFilePath() = 0;
    virtual void SetAppIcon() = 0;
    // Runs the About box modally.
    virtual void RunAboutBox() = 0;
    // Ends the modal run with the result.
    virtual void EndDialog(int result) = 0;
};

}  // namespace app

#include "comm/serial/NetSerial.h"

#include <algorithm>
#include <filesystem>

#include "modbus/Framing.h"
#include "msgtext/Console.h"
#include "msgtext/MessageCodec.h"
#include "msgtext/Wording.h"
#include "platform/serial/SerialDevice.h"

namespace Comm {

CNetSerial::CNetSerial() {
    handOffLater = true;
    logsEveryArrival = true;
    logsTimeouts = false;
    driver.readSize = 640;
    driver.SetDeviceGoneHook([this] { OnDeviceGone(); });
    // The worker tells when a frame's write has completed: the reply's round
    // trip counts from then, not from the transmit request, nor from when
    // this thread hears of it.
    driver.SetTransmittedHook([this](platform::MonotonicTime handedAt) { FrameHandedToLine(handedAt); });
}

CNetSerial::~CNetSerial() = default;

bool CNetSerial::Open(std::string address) {
    if (address == addressText) {
        return true;
    }
    const std::optional<serialline::SerialAddress> parsed = serialline::ParseSerialAddress(address);
    if (!parsed) {
        return false;
    }
    portIndex = parsed->portIndex;
    portPath = parsed->portPath;
    baudRate = parsed->baudRate;
    baudIndex = parsed->baudIndex;
    parityIndex = parsed->parityIndex;
    dataBitsIndex = parsed->dataBitsIndex;
    stopBitsIndex = parsed->stopBitsIndex;
    return SetAddress(std::move(address));
}

bool CNetSerial::OpenLine(const std::string& devicePath, const platform::SerialLineSettings& line) {
    const std::string_view letters = serialline::kParityLetters;
    const std::size_t parity = letters.find(line.parity);
    const auto dataBits =
        std::find(serialline::kDataBitsValues.begin(), serialline::kDataBitsValues.end(), line.dataBits);
    const auto stopBits =
        std::find(serialline::kStopBitsValues.begin(), serialline::kStopBitsValues.end(), line.stopBits);
    if (devicePath.empty() || line.baudRate <= 0 || parity == std::string_view::npos ||
        dataBits == serialline::kDataBitsValues.end() || stopBits == serialline::kStopBitsValues.end()) {
        return false;
    }
    portIndex = -1;
    portPath = devicePath;
    baudRate = line.baudRate;
    baudIndex = serialline::FindName(serialline::kBaudRateNames, std::to_string(line.baudRate));
    parityIndex = static_cast<std::int32_t>(parity);
    dataBitsIndex = static_cast<std::int32_t>(dataBits - serialline::kDataBitsValues.begin());
    stopBitsIndex = static_cast<std::int32_t>(stopBits - serialline::kStopBitsValues.begin());
    // The stored text is the line as the channel describes it.
    return SetAddress(devicePath + " " + platform::LineSettingsNotation(line));
}

bool CNetSerial::Start() {
    openFailureText.clear();
    const std::optional<bool> opened = OpenDriver();
    if (!opened || !*opened) {
        if (opened) openFailureText = driver.OpenFailureText();
        addressText.clear();
        return false;
    }
    awayWatch.reset();  // opened again by hand
    if (!driver.StartWorker()) return false;
    SendNext();  // frames that waited for the port
    return true;
}

bool CNetSerial::Stop() {
    awayWatch.reset();
    driver.StopWorker();
    addressText.clear();
    return true;
}

std::string CNetSerial::Description() const {
    const std::optional<platform::SerialLineSettings> settings =
        serialline::LineSettingsAt(baudRate, parityIndex, dataBitsIndex, stopBitsIndex);
    if (addressText.empty() || !settings) return {};
    return DevicePath() + " " + platform::LineSettingsNotation(*settings);
}

ChannelState CNetSerial::State() const {
    if (driver.PortOpen()) return ChannelState::Open;
    return awayWatch ? ChannelState::Lost : ChannelState::Closed;
}

std::optional<bool> CNetSerial::OpenDriver() {
    const std::optional<platform::SerialLineSettings> settings =
        serialline::LineSettingsAt(baudRate, parityIndex, dataBitsIndex, stopBitsIndex);
    if (!settings) return std::nullopt;
    return portPath.empty() ? driver.OpenPort(HandOff(), portIndex + 1, *settings)
                            : driver.OpenPort(HandOff(), portPath, *settings);
}

std::string CNetSerial::DevicePath() const {
    return portPath.empty() ? platform::ComPortDevicePath(portIndex + 1) : portPath;
}

void CNetSerial::Note(const std::string& text, msgtext::ConsoleColour colour) {
    msgtext::ConsolePrint(colour, text + "\r\n", true);
    const std::vector<ICommListener*> notified = Listeners();
    for (ICommListener* listener : notified) listener->OnChannelNote(this, text);
}

void CNetSerial::OnDeviceGone() {
    if (awayWatch) return;  // said once already
    const std::string path = DevicePath();
    // Armed before anything is looked at: a return from here on is an event.
    std::vector<std::string> directories{std::filesystem::path(path).parent_path().string()};
    awayWatch = std::make_unique<platform::DeviceWatch>(std::move(directories), [this] { TryReopen(); });
    Note(path + ": " + msgtext::Tr(kDeviceGoneText), msgtext::ConsoleColour::Red);
    // The device may have come back before the watch was there to see it
    // (the GUI thread was busy when the far end restarted): a path that
    // leads to another node than the one that went is tried at once. The
    // node that went waits for an event: should it open and go again, a try
    // here would start the next round at once, for ever.
    if (platform::IdentifyNode(path) != driver.OpenedNode()) TryReopen();
}

void CNetSerial::TryReopen() {
    // Every event tries: a new node under the same name can look like the
    // old one (a link made again in the same inode, a pseudo-terminal of the
    // same number), while a device that is gone does not open.
    if (OpenDriver() != true || !driver.StartWorker()) return;  // not back yet: the next event tries again
    awayWatch.reset();                                          // from inside its own call: allowed
    Note(DevicePath() + ": " + msgtext::Tr(kReopenedText), msgtext::ConsoleColour::Green);
    SendNext();  // frames that waited for the device, still within their time-outs
}

void CNetSerial::OnCommMessage(std::span<const std::uint8_t> chunk, platform::MonotonicTime endedAt) {
    // The delivery logs the chunk, with its round trip when it is a reply:
    // up to when the worker ended it, however busy this thread was.
    DeliverReceived(chunk.data(), static_cast<std::int32_t>(chunk.size()), "", true, endedAt);
}

void CNetSerial::Transmit(const OwnedFrame& frame) {
    // Logged as a line of its own even when empty.
    msgtext::ConsolePrint(msgtext::ConsoleColour::Cyan,
                          msgtext::TidyText(frame.bytes.data(), frame.bytes.size()) + "\r\n", true);
    // A request clears the line so that nothing stale passes for its reply.
    // An answer (a responder's) keeps it: the next request may be arriving,
    // and the answer before may not have left the driver yet.
    driver.RequestTransmit(frame.bytes.data(), frame.bytes.size(), ReplyEndOf(frame),
                           frame.wantReply ? platform::BeforeWrite::Purge : platform::BeforeWrite::Keep);
}

// A Modbus RTU request's reply ends as soon as it is whole by Modbus rules
// with a CRC that holds; anything else waits for the quiet gap as before.
platform::SerialWorker::ReplyEnd CNetSerial::ReplyEndOf(const OwnedFrame& frame) {
    if (!frame.wantReply) return {};
    const std::optional<modbus::RtuRequest> request = modbus::RtuRequestOf(frame.bytes);
    if (!request) return {};
    return [request = *request](std::span<const std::uint8_t> received, std::size_t) {
        return modbus::RtuReplyProgress(request, received).end == modbus::FrameEnd::Complete;
    };
}

}  // namespace Comm

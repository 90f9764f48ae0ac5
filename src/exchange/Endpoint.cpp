/*
 * Turns a colon-separated serial text into an Endpoint, makes the channel object for a
 * ChannelKind, and opens and starts it, with each failure reported as an OpenFailure that
 * ReasonText puts into words. ParseSerialSpec sets only the pieces that are given, so the rest
 * keep the SerialLineSettings defaults. On error it returns the piece at fault, and
 * SerialSpecChoices lists the accepted names for some errors. OpenChannel applies the settings by
 * casting to the concrete channel type and then calls StartChannel. StartChannel tells a serial
 * device that did not open apart from a reader that did not start.
 */
#include "exchange/Endpoint.h"

#include <vector>

#include "comm/NetTCP.h"
#include "comm/NetUDP.h"
#include "comm/NetUDPWatch.h"
#include "comm/serial/NetSerial.h"
#include "comm/serial/SerialLine.h"
#include "comm/serial/SerialOpenReason.h"
#include "modbus/Framing.h"
#include "msgtext/Wording.h"

namespace exchange {

namespace line = Comm::serialline;

namespace {

// Joins with ", " and no separator before the first name, so {"COM1", "COM2"} gives "COM1, COM2"
// and an empty list gives an empty string.
std::string JoinNames(const auto& names) {
    std::string text;
    for (const char* name : names) text += (text.empty() ? "" : ", ") + std::string(name);
    return text;
}

// The parity piece as its letter: the letter itself, or the window's name
// for it in Chinese or in the language in use.
std::optional<char> ParityLetter(const std::string& piece) {
    const std::string_view letters = line::kParityLetters;
    // Only a single character found in kParityLetters counts as a letter, and the match is
    // case-sensitive.
    if (piece.size() == 1 && letters.find(piece.front()) != std::string_view::npos) return piece.front();
    for (std::size_t i = 0; i < line::kParityNames.size(); ++i) {
        // Names and letters match by position (the i-th name is the i-th letter), so both tables
        // must keep the same order.
        if (piece == line::kParityNames[i] || piece == msgtext::Tr(line::kParityNames[i])) return letters[i];
    }
    return std::nullopt;
}

}  // namespace

SerialSpec ParseSerialSpec(std::string_view spec) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = spec.find(':', start);
        // A length of npos takes the rest of the spec, so "COM1:9600::8" splits into "COM1",
        // "9600", "" and "8". An empty spec gives one empty piece, which then fails as Port.
        pieces.emplace_back(spec.substr(start, colon == std::string_view::npos ? colon : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    SerialSpec out;
    // Records the error and the offending piece in out and returns it. Endpoint fields set before
    // the failure stay, so callers must check error first.
    auto fail = [&out](SerialSpecError error, std::string piece) {
        out.error = error;
        out.piece = std::move(piece);
        return out;
    };
    // With too many pieces the whole spec is reported, because no single piece is at fault.
    if (pieces.size() > 5) return fail(SerialSpecError::TooManyPieces, std::string(spec));
    // Pads the missing trailing pieces with empty strings so they keep their defaults.
    pieces.resize(5);
    Endpoint& endpoint = out.endpoint;
    endpoint.kind = ChannelKind::Serial;

    const std::string& port = pieces[0];
    const std::int32_t comIndex = line::FindName(line::kPortNames, port);
    if (comIndex >= 0) {
        // FindName gives a zero-based index, so COM1 (index 0) becomes port number 1.
        endpoint.device = platform::ComPortDevicePath(comIndex + 1);
    } else if (!port.empty() && port.front() == '/') {
        endpoint.device = port;
    } else {
        return fail(SerialSpecError::Port, port);
    }
    if (!pieces[1].empty()) {
        const std::optional<int> rate = line::ParseBaudRate(pieces[1]);
        if (!rate) return fail(SerialSpecError::BaudRate, pieces[1]);
        endpoint.line.baudRate = *rate;
    }
    if (!pieces[2].empty()) {
        const std::optional<char> parity = ParityLetter(pieces[2]);
        if (!parity) return fail(SerialSpecError::Parity, pieces[2]);
        endpoint.line.parity = *parity;
    }
    if (!pieces[3].empty()) {
        const std::int32_t index = line::FindName(line::kDataBitsNames, pieces[3]);
        if (index < 0) return fail(SerialSpecError::DataBits, pieces[3]);
        // The index into kDataBitsNames picks the value at the same position in kDataBitsValues.
        endpoint.line.dataBits = line::kDataBitsValues[static_cast<std::size_t>(index)];
    }
    if (!pieces[4].empty()) {
        const std::int32_t index = line::FindName(line::kStopBitsNames, pieces[4]);
        if (index < 0) return fail(SerialSpecError::StopBits, pieces[4]);
        endpoint.line.stopBits = line::kStopBitsValues[static_cast<std::size_t>(index)];
    }
    return out;
}

std::string SerialSpecChoices(SerialSpecError error) {
    switch (error) {
        case SerialSpecError::Port: return JoinNames(line::kPortNames);
        case SerialSpecError::DataBits: return JoinNames(line::kDataBitsNames);
        case SerialSpecError::StopBits: return JoinNames(line::kStopBitsNames);
        // TooManyPieces, BaudRate and Parity have no list of names, so they give an empty text.
        default: return {};
    }
}

std::string ReasonText(const OpenFailure& failure) {
    switch (failure.reason) {
        case OpenFailureReason::None: return {};
        case OpenFailureReason::Refused: return msgtext::Tr("通道不接受这些设置");
        case OpenFailureReason::SerialPort: return Comm::SerialOpenReasonText(failure.serial);
        case OpenFailureReason::ReaderThread: return msgtext::Tr("读取线程无法启动");
        case OpenFailureReason::NoSocket:
        case OpenFailureReason::Connect:
        // All three socket reasons are told by the errno kept in err.
        case OpenFailureReason::Listen: return msgtext::ErrnoText(failure.err);
    }
    return {};
}

std::unique_ptr<Comm::IComm> MakeChannel(ChannelKind kind) {
    switch (kind) {
        case ChannelKind::Serial: return std::make_unique<Comm::CNetSerial>();
        case ChannelKind::Udp: return std::make_unique<Comm::CNetUDP>();
        case ChannelKind::Tcp: return std::make_unique<Comm::CNetTCP>();
        case ChannelKind::UdpListen: return std::make_unique<Comm::CNetUDPWatch>();
    }
    return nullptr;
}

OpenFailure OpenChannel(Comm::IComm& channel, const Endpoint& endpoint) {
    bool accepted = false;
    switch (endpoint.kind) {
        case ChannelKind::Serial:
            // A channel whose concrete type does not match kind leaves accepted false, which is
            // reported as Refused.
            if (auto* serial = dynamic_cast<Comm::CNetSerial*>(&channel)) {
                accepted = serial->OpenLine(endpoint.device, endpoint.line);
                // The gap is written into the driver's control settings even when OpenLine refused
                // the line. Reading the settings first keeps their other fields.
                platform::SerialControlSettings control = serial->Driver().Control();
                control.gap = endpoint.gap;
                serial->Driver().SetControl(control);
            }
            break;
        case ChannelKind::Udp:
            if (auto* udp = dynamic_cast<Comm::CNetUDP*>(&channel)) {
                // A UDP channel without a local port fails before a peer is set, with an empty
                // target.
                if (udp->LocalPort() == 0) return {OpenFailureReason::NoSocket, {}, {}, 0};
            }
            [[fallthrough]];
        case ChannelKind::Tcp:
            // Only TCP gets the Modbus TCP option, and it is set before OpenPeer. UDP falls
            // through to this case without it.
            if (endpoint.kind == ChannelKind::Tcp) UseModbusTcp(channel, endpoint.modbusTcp);
            if (auto* peer = dynamic_cast<Comm::NetPeerChannel*>(&channel)) {
                accepted = peer->OpenPeer(endpoint.ip, endpoint.port);
            }
            break;
        case ChannelKind::UdpListen:
            // Bound with its first listener.
            if (auto* watch = dynamic_cast<Comm::CNetUDPWatch*>(&channel)) {
                // Returns no failure straight away, and StartChannel is not called.
                watch->OpenPort(endpoint.port);
                return {};
            }
            break;
    }
    // The target is whatever the channel's Description gives.
    if (!accepted) return {OpenFailureReason::Refused, channel.Description(), {}, 0};
    return StartChannel(channel);
}

void UseModbusTcp(Comm::IComm& channel, bool on) {
    if (auto* tcp = dynamic_cast<Comm::CNetTCP*>(&channel)) tcp->SetModbusTcp(on);
}

bool UsesModbusTcp(const Comm::IComm& channel) {
    const auto* tcp = dynamic_cast<const Comm::CNetTCP*>(&channel);
    return tcp != nullptr && tcp->ModbusTcp();
}

std::string ModbusTcpRefusal(std::span<const std::uint8_t> unitAndPdu) {
    // Length alone decides whether the frame fits, and an empty result means it can go.
    if (modbus::FitsMbapFrame(unitAndPdu.size())) return {};
    const std::string longest = std::to_string(modbus::kMaxMbapUnitAndPdu);
    const std::string length = std::to_string(unitAndPdu.size());
    // %1 and %2 take the longest allowed length and the actual length.
    return msgtext::Tr("Modbus TCP 报文是单元号和 PDU，2 到 %1 字节，这里是 %2 字节", {longest, length});
}

OpenFailure StartChannel(Comm::IComm& channel) {
    if (channel.Start()) return {};
    if (auto* serial = dynamic_cast<Comm::CNetSerial*>(&channel)) {
        const platform::SerialOpenFailure& failure = serial->Driver().OpenFailure();
        // A serial driver that recorded an open error is reported with its sysErr. Otherwise the
        // port opened, and the reader thread is what failed.
        if (failure.reason != platform::SerialOpenError::None) {
            return {OpenFailureReason::SerialPort, serial->Driver().DevicePath(), failure, failure.sysErr};
        }
        return {OpenFailureReason::ReaderThread, serial->DevicePath(), {}, 0};
    }
    return {OpenFailureReason::Refused, channel.Description(), {}, channel.LastError()};
}

}  // namespace exchange

#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/serial/ModemLines.h"
#include "platform/serial/SerialDevice.h"

namespace Comm {
class IComm;
}

namespace exchange {

// The channels a front end can open.
enum class ChannelKind { Serial, Udp, Tcp, UdpListen };

// What a channel reaches, typed: a serial line, a peer, or a local port.
struct Endpoint {
    ChannelKind kind = ChannelKind::Udp;
    std::string device;                 // Serial: the device path
    platform::SerialLineSettings line;  // Serial
    std::uint32_t ip = 0;               // Udp, Tcp: the peer, first byte most significant
    std::uint16_t port = 0;             // Udp, Tcp: the peer's port; UdpListen: the local one
    bool modbusTcp = false;             // Tcp: frames are a unit and a PDU, MBAP header added
    platform::QuietGap gap{};           // Serial: what ends a reply its own length does not
};

// A serial line written PORT[:BAUD[:PARITY[:DATA[:STOP]]]]: the port a
// device path or COM1..COM4, the rate any positive rate, the parity a letter
// (N, O, E, S, M) or the window's name for it, in Chinese or in the language
// in use. Empty pieces take the window's defaults (9600, N, 8, 1).
enum class SerialSpecError { None, TooManyPieces, Port, BaudRate, Parity, DataBits, StopBits };
struct SerialSpec {
    SerialSpecError error = SerialSpecError::None;
    std::string piece;  // the piece that is wrong
    Endpoint endpoint;  // for None
};
SerialSpec ParseSerialSpec(std::string_view spec);
// What a wrong piece may be instead, as a list ("COM1, COM2, COM3, COM4");
// empty for the errors that have no list.
std::string SerialSpecChoices(SerialSpecError error);

// Why a channel could not be opened.
enum class OpenFailureReason {
    None,
    Refused,       // the channel does not take these settings
    NoSocket,      // no socket to send from
    SerialPort,    // the device did not open (`serial` says why)
    ReaderThread,  // the port opened, its reader did not start
    Connect,       // the TCP peer took no connection (`err`)
    Listen,        // the local port could not be bound (`err`)
};

struct OpenFailure {
    OpenFailureReason reason = OpenFailureReason::None;
    // What could not be opened, as the channel names it: the device path,
    // the peer ("127.0.0.1:502"), the listen port.
    std::string target;
    platform::SerialOpenFailure serial;
    int err = 0;

    explicit operator bool() const { return reason != OpenFailureReason::None; }
};

// The reason in words of the language in use, one text for each reason:
// what the device's failure or the errno means ("设备不存在", "连接被拒绝").
std::string ReasonText(const OpenFailure& failure);

// Makes the channel an endpoint names (not yet open).
std::unique_ptr<Comm::IComm> MakeChannel(ChannelKind kind);

// Gives the channel the endpoint's settings and starts it: a serial port
// opens, a sending socket gets its peer. A TCP connection and a bound
// listen port come with the first listener (Exchange::Listen).
OpenFailure OpenChannel(Comm::IComm& channel, const Endpoint& endpoint);

// The Modbus TCP option of a TCP channel (Comm::CNetTCP::SetModbusTcp);
// nothing for any other channel.
void UseModbusTcp(Comm::IComm& channel, bool on);
bool UsesModbusTcp(const Comm::IComm& channel);
// Why `unitAndPdu` cannot go as a Modbus TCP frame, in the language in use:
// it needs a unit and a function code, and at most 254 bytes. Empty when
// it can.
std::string ModbusTcpRefusal(std::span<const std::uint8_t> unitAndPdu);

// Starts a channel given its settings already (the window's, from the
// texts of its boxes).
OpenFailure StartChannel(Comm::IComm& channel);

}  // namespace exchange

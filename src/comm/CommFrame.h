#pragma once

#include <cstdint>

#include "msgtext/Checksum.h"

namespace Comm {

class ICommListener;

// The reply time-out a frame may ask for: 100 ms to one hour.
inline constexpr std::uint32_t kMinReplyTimeoutMs = 100;
inline constexpr std::uint32_t kMaxReplyTimeoutMs = 3600000;

// A requested time-out, read as an unsigned number, brought into that range.
constexpr std::uint32_t ClampReplyTimeoutMs(std::uint32_t ms) {
    return ms < kMinReplyTimeoutMs ? kMinReplyTimeoutMs : ms > kMaxReplyTimeoutMs ? kMaxReplyTimeoutMs : ms;
}

// The shortest period between the frames of a loop. A 0 ms period would
// queue tens of thousands of frames a second, far more than "停止" could
// ever take back.
inline constexpr std::uint32_t kShortestLoopPeriodMs = 10;

// A send request. `data` points into the caller's memory and is read only
// during Send(); every channel keeps its own copy of the bytes.
struct CommFrame {
    // False: the frame ends once it is on the line (a responder's answer).
    bool wantReply = false;
    const std::uint8_t* data = nullptr;
    std::int32_t length = 0;
    std::int32_t timeoutMs = 0;
    ICommListener* listener = nullptr;  // told of the reply and the time-out; never null
    // A frame that ends in its own checksum of this kind asks its reply to
    // end in its own too (msgtext::CheckReplyChecksum).
    const msgtext::Checksum* replyCheck = &msgtext::ModbusCrc();
    msgtext::ByteOrder replyCheckOrder = msgtext::ModbusCrc().UsualOrder();
};

}  // namespace Comm

#pragma once

#include <cstdint>
#include <vector>

#include "comm/CommFrame.h"

namespace testsupport {

// A send request over `bytes`, which must outlive the Send call.
inline Comm::CommFrame MakeFrame(const std::vector<std::uint8_t>& bytes, Comm::ICommListener* listener, int timeoutMs,
                                 bool wantReply = true) {
    return Comm::CommFrame{wantReply, bytes.data(), static_cast<std::int32_t>(bytes.size()), timeoutMs, listener};
}

}  // namespace testsupport

#pragma once

#include <cstdint>

namespace Comm {

class ICommListener;

// A send request. `data` points into the caller's memory and is read only
// during Send(); every channel keeps its own copy of the bytes.
struct CommFrame {
    bool wantReply = false;
    const std::uint8_t* data = nullptr;
    std::int32_t length = 0;
    std::int32_t timeoutMs = 0;
    ICommListener* listener = nullptr;  // told of the reply and the time-out; never null
};

}  // namespace Comm

#pragma once

// Frames written in a test as the hex text the user types.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "msgtext/MessageCodec.h"

namespace testsupport {

// The bytes of "01 03 00 00"; a text the message codec refuses fails the test.
inline std::vector<std::uint8_t> HexBytes(const std::string& text) {
    std::vector<std::uint8_t> buffer(msgtext::kSendBufferSize);
    const msgtext::ParseResult r = msgtext::ParseHexText(text, buffer.data(), buffer.size());
    EXPECT_EQ(r.error, msgtext::ParseError::None) << text;
    buffer.resize(r.length);
    return buffer;
}

}  // namespace testsupport

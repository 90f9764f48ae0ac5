/*
 * Turns sent frames and replies into a line of text through the Modbus decoder, in English while
 * translating and otherwise in Chinese.
 */
#include "exchange/ModbusWords.h"

#include "modbus/Decoder.h"
#include "msgtext/Wording.h"

namespace exchange {

namespace {

modbus::Language LanguageInUse() {
    return msgtext::Translating() ? modbus::Language::English : modbus::Language::Chinese;
}

}  // namespace

std::string ModbusRequestWords(modbus::Framing framing, std::span<const std::uint8_t> frame) {
    return modbus::DescribeFrame(modbus::DecodeRequest(framing, frame), LanguageInUse());
}

std::string ModbusReplyWords(modbus::Framing framing, std::span<const std::uint8_t> reply,
                             std::span<const std::uint8_t> request) {
    // An empty request span has the reply decoded on its own.
    return modbus::DescribeFrame(modbus::DecodeReply(framing, reply, request), LanguageInUse());
}

}  // namespace exchange

/*
 * Holds fixed tables of the Modbus function codes and exception codes the program knows, with
 * Chinese and English names and, for each function, the shape of its request and reply PDU.
 * PduLength turns a shape and the bytes received so far into a PDU length, and the framing code
 * uses that length to find where frames end. The count limits and the range text are shared by the
 * request builder and the decoder so that both report the same bounds.
 */
#include "modbus/Functions.h"

#include <array>

namespace modbus {

namespace {

using enum PduForm;

// Shapes count from the function code: a read request is Fixed 5 (function, address, count), and
// its reply has its byte count at offset 1.
constexpr std::array<FunctionInfo, 19> kFunctions{{
    {fc::kReadCoils, "读线圈", "Read Coils", {Fixed, 5}, {ByteCount, 1}},
    {fc::kReadDiscreteInputs, "读离散输入", "Read Discrete Inputs", {Fixed, 5}, {ByteCount, 1}},
    {fc::kReadHoldingRegisters, "读保持寄存器", "Read Holding Registers", {Fixed, 5}, {ByteCount, 1}},
    {fc::kReadInputRegisters, "读输入寄存器", "Read Input Registers", {Fixed, 5}, {ByteCount, 1}},
    {fc::kWriteSingleCoil, "写单个线圈", "Write Single Coil", {Fixed, 5}, {Fixed, 5}},
    {fc::kWriteSingleRegister, "写单个寄存器", "Write Single Register", {Fixed, 5}, {Fixed, 5}},
    {fc::kReadExceptionStatus, "读异常状态", "Read Exception Status", {Fixed, 1}, {Fixed, 2}},
    // Every diagnostics sub-function answers with as many bytes as it was sent.
    {fc::kDiagnostics, "诊断", "Diagnostics", {AtLeast, 3}, {AsRequest, 0}},
    {fc::kGetCommEventCounter, "获取通信事件计数器", "Get Comm Event Counter", {Fixed, 1}, {Fixed, 5}},
    {fc::kGetCommEventLog, "获取通信事件记录", "Get Comm Event Log", {Fixed, 1}, {ByteCount, 1}},
    {fc::kWriteMultipleCoils, "写多个线圈", "Write Multiple Coils", {ByteCount, 5}, {Fixed, 5}},
    {fc::kWriteMultipleRegisters, "写多个寄存器", "Write Multiple Registers", {ByteCount, 5}, {Fixed, 5}},
    {fc::kReportServerId, "报告从站ID", "Report Server ID", {Fixed, 1}, {ByteCount, 1}},
    {fc::kReadFileRecord, "读文件记录", "Read File Record", {ByteCount, 1}, {ByteCount, 1}},
    {fc::kWriteFileRecord, "写文件记录", "Write File Record", {ByteCount, 1}, {ByteCount, 1}},
    {fc::kMaskWriteRegister, "屏蔽写寄存器", "Mask Write Register", {Fixed, 7}, {Fixed, 7}},
    {fc::kReadWriteMultipleRegisters,
     "读写多个寄存器",
     "Read/Write Multiple Registers",
     {ByteCount, 9},
     {ByteCount, 1}},
    {fc::kReadFifoQueue, "读FIFO队列", "Read FIFO Queue", {Fixed, 3}, {ByteCount16, 0}},
    // Its replies (device identification and others) carry no overall length.
    {fc::kEncapsulatedInterface, "封装接口传输", "Encapsulated Interface Transport", {AtLeast, 2}, {Untold, 0}},
}};

struct ExceptionInfo {
    std::uint8_t code;
    const char* chinese;
    const char* english;
};

// For a code absent from this list, ExceptionName returns nullptr.
constexpr std::array<ExceptionInfo, 9> kExceptions{{
    {0x01, "非法功能", "Illegal Function"},
    {0x02, "非法数据地址", "Illegal Data Address"},
    {0x03, "非法数据值", "Illegal Data Value"},
    {0x04, "从站设备故障", "Server Device Failure"},
    {0x05, "确认", "Acknowledge"},
    {0x06, "从站设备忙", "Server Device Busy"},
    {0x08, "存储奇偶性差错", "Memory Parity Error"},
    {0x0A, "不可用网关路径", "Gateway Path Unavailable"},
    {0x0B, "网关目标设备响应失败", "Gateway Target Device Failed to Respond"},
}};

}  // namespace

const FunctionInfo* FindFunction(std::uint8_t code) {
    for (const FunctionInfo& info : kFunctions) {
        if (info.code == code) return &info;
    }
    return nullptr;
}

std::string FunctionName(const FunctionInfo& info, Language language) {
    return language == Language::English ? info.english : info.chinese;
}

std::optional<std::size_t> PduLength(PduShape shape, std::span<const std::uint8_t> pdu, std::size_t requestPduLength) {
    switch (shape.form) {
        case Fixed: return shape.size;
        case ByteCount:
            // The count byte must have arrived. For write multiple registers (offset 5), a count
            // of 4 gives 5 + 1 + 4 = 10 bytes.
            if (pdu.size() <= shape.size) return std::nullopt;
            return std::size_t{shape.size} + 1 + pdu[shape.size];
        case ByteCount16:
            if (pdu.size() < 3) return std::nullopt;
            // Example: a count of 0x0006 in bytes 1 and 2 gives 3 + 6 = 9 bytes.
            return 3 + (std::size_t{pdu[1]} << 8 | pdu[2]);
        // Everything received counts as the PDU, but never less than the minimum, so any complete
        // PDU at least that long matches its own size in RtuRequestOf.
        case AtLeast: return pdu.size() < shape.size ? std::size_t{shape.size} : pdu.size();
        // RtuReplyProgress passes the request's PDU length here, so a diagnostics reply is framed
        // at the length of the request it echoes.
        case AsRequest: return requestPduLength;
        case Untold: return std::nullopt;
    }
    return std::nullopt;
}

const char* ExceptionName(std::uint8_t code, Language language) {
    for (const ExceptionInfo& info : kExceptions) {
        if (info.code == code) return language == Language::English ? info.english : info.chinese;
    }
    return nullptr;
}

CountLimit ReadCountLimit(std::uint8_t function) {
    switch (function) {
        case fc::kReadCoils:
        // The limits are items per request. Any other function gets a max of 0, meaning it carries
        // no count.
        case fc::kReadDiscreteInputs: return {2000};
        case fc::kReadHoldingRegisters:
        case fc::kReadInputRegisters:
        case fc::kReadWriteMultipleRegisters: return {125};
        default: return {};
    }
}

CountLimit WriteCountLimit(std::uint8_t function) {
    switch (function) {
        // Both 1968 coils and 123 registers pack into 246 bytes, so the byte count the builder
        // writes fits in one byte.
        case fc::kWriteMultipleCoils: return {1968};
        case fc::kWriteMultipleRegisters: return {123};
        case fc::kReadWriteMultipleRegisters: return {121};
        default: return {};
    }
}

std::string CountRangeText(std::uint16_t max, Language language) {
    const std::string top = std::to_string(max);
    return language == Language::English ? "count must be 1 to " + top : "数量须在 1 到 " + top + " 之间";
}

}  // namespace modbus

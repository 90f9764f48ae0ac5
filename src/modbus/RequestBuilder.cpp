/*
 * Checks request fields for the nine function codes it can build and turns them into a complete
 * RTU or Modbus TCP frame. BuildRequest runs its checks through a Checker, which keeps only the
 * first failure, with its message in the chosen language. When a check fails, the result carries
 * that error instead of bytes. On success the unit goes in front of the PDU, followed by either
 * the CRC-16 for RTU or the MBAP header for TCP. UnitAndPdu strips that framing off a built
 * request again.
 */
#include "modbus/RequestBuilder.h"

#include <array>
#include <cstdio>
#include <utility>

#include "modbus/Framing.h"
#include "msgtext/MessageCodec.h"

namespace modbus {

namespace {

constexpr std::int64_t kMaxItem = 0xFFFF;
// A register value may be given signed down to -32768 or unsigned up to 65535; PutBe16 stores both
// forms in 16 bits.
constexpr std::int64_t kMinRegister = -32768;
constexpr std::int64_t kMaxRegister = 0xFFFF;
constexpr std::int64_t kCoilOn = 0xFF00;

// Every code here has an entry in the function table, which Checker::Name relies on when it
// dereferences the lookup.
constexpr std::array<std::uint8_t, 9> kBuildable{
    fc::kReadCoils,          fc::kReadDiscreteInputs,     fc::kReadHoldingRegisters,
    fc::kReadInputRegisters, fc::kWriteSingleCoil,        fc::kWriteSingleRegister,
    fc::kWriteMultipleCoils, fc::kWriteMultipleRegisters, fc::kReadWriteMultipleRegisters,
};

class Words {
public:
    explicit Words(Language language) : english(language == Language::English) { }
    std::string operator()(const std::string& chinese, const std::string& englishText) const {
        return english ? englishText : chinese;
    }

private:
    bool english;
};

std::string Num(std::int64_t value) { return std::to_string(value); }

void PutBe16(std::vector<std::uint8_t>& out, std::int64_t value) {
    // Example: -1 becomes 0xFFFF and is written as FF FF.
    const auto word = static_cast<std::uint16_t>(value);  // a negative register as its two's complement
    out.push_back(static_cast<std::uint8_t>(word >> 8));
    out.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

// One check of the fields; `error` stays None while all hold.
class Checker {
public:
    Checker(const RequestFields& f, Language l) : fields(f), language(l), w(l) { }

    bool Failed() const { return result.error != BuildError::None; }
    BuiltRequest Result() { return std::move(result); }

    void Fail(BuildError error, std::string message) {
        // Only the first failure is kept, so checks can all run in turn without a later message
        // replacing an earlier one.
        if (Failed()) return;
        result.error = error;
        result.message = std::move(message);
    }

    // Valid only after CanBuild has accepted the function.
    std::string Name() const { return FunctionName(*FindFunction(fields.function), language); }

    void Address(std::int64_t address, const std::string& chinese, const std::string& english) {
        if (address < 0 || address > kMaxItem) {
            Fail(BuildError::Address,
                 w(chinese + "须在 0 到 65535 之间，现为 " + Num(address),
                   english + " must be 0 to 65535, not " + Num(address)));
        }
    }

    void Count(std::int64_t count, CountLimit limit) {
        // Every caller passes a function with a nonzero read limit; a limit of 0 would reject any
        // count.
        if (count < 1 || count > limit.max) {
            Fail(BuildError::Count,
                 Name() + w("：", ": ") + CountRangeText(limit.max, language) + w("，现为 ", ", not ") + Num(count));
        }
    }

    void ValueCount(CountLimit limit) {
        const auto n = static_cast<std::int64_t>(fields.values.size());
        if (n >= 1 && n <= limit.max) return;
        Fail(BuildError::ValueCount,
             w(Name() + "须有 1 到 " + Num(limit.max) + " 个值，现有 " + Num(n) + " 个",
               Name() + " takes 1 to " + Num(limit.max) + " values, not " + Num(n)));
    }

    void OneValue() {
        if (fields.values.size() == 1) return;
        const std::string n = Num(static_cast<std::int64_t>(fields.values.size()));
        Fail(BuildError::ValueCount,
             w(Name() + "须有 1 个值，现有 " + n + " 个", Name() + " takes one value, not " + n));
    }

    void Registers() {
        for (std::size_t i = 0; i < fields.values.size(); ++i) {
            const std::int64_t v = fields.values[i];
            // Each bad value calls Fail, but only the first one's message is kept.
            if (v >= kMinRegister && v <= kMaxRegister) continue;
            Fail(BuildError::Value,
                 w("第 " + Num(i + 1) + " 个值 " + Num(v) + " 不在 -32768 到 65535 之间",
                   "value " + Num(i + 1) + " (" + Num(v) + ") is not within -32768 to 65535"));
        }
    }

    void Coils() {
        for (std::size_t i = 0; i < fields.values.size(); ++i) {
            const std::int64_t v = fields.values[i];
            if (v == 0 || v == 1) continue;
            Fail(BuildError::Value,
                 w("第 " + Num(i + 1) + " 个值 " + Num(v) + " 须为 0 或 1",
                   "value " + Num(i + 1) + " (" + Num(v) + ") must be 0 or 1"));
        }
    }

    void Within(std::int64_t address, std::int64_t count) {
        // Example: address 65530 with 10 items ends at 65539 and fails, while 6 items end at 65535
        // and pass. The check is skipped after an earlier failure, since that failure's message
        // wins anyway.
        if (Failed() || address + count - 1 <= kMaxItem) return;
        Fail(BuildError::PastLastItem,
             w("地址 " + Num(address) + " 起的 " + Num(count) + " 项超出地址 65535",
               "address " + Num(address) + " and " + Num(count) + " items reach past 65535"));
    }

private:
    const RequestFields& fields;
    Language language;
    Words w;
    BuiltRequest result;
};

}  // namespace

bool CanBuild(std::uint8_t function) {
    for (const std::uint8_t code : kBuildable) {
        if (code == function) return true;
    }
    return false;
}

BuiltRequest BuildRequest(const RequestFields& f, Language language) {
    const Words w(language);
    Checker check(f, language);
    // This is checked first and returns at once, because every later message uses the function's
    // name.
    if (!CanBuild(f.function)) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", f.function);
        check.Fail(BuildError::Function,
                   w(std::string("功能码 ") + code + " 不能生成请求，可用 01 02 03 04 05 06 0F 10 17",
                     std::string("function ") + code + " cannot be built; use 01 02 03 04 05 06 0F 10 17"));
        return check.Result();
    }
    // RTU allows units 1 to 247 plus broadcast 0; Modbus TCP allows any byte value.
    const std::int64_t maxUnit = f.framing == Framing::Rtu ? 247 : 255;
    if (f.unit < 0 || f.unit > maxUnit) {
        check.Fail(BuildError::Unit,
                   w("单元须在 0 到 " + Num(maxUnit) + " 之间，现为 " + Num(f.unit),
                     "unit must be 0 to " + Num(maxUnit) + ", not " + Num(f.unit)));
    }
    if (f.framing == Framing::Tcp && (f.transactionId < 0 || f.transactionId > 0xFFFF)) {
        check.Fail(BuildError::TransactionId,
                   w("事务号须在 0 到 65535 之间，现为 " + Num(f.transactionId),
                     "transaction id must be 0 to 65535, not " + Num(f.transactionId)));
    }
    check.Address(f.address, "地址", "address");

    // The address is written even when it failed its check, since a failed build throws the PDU
    // away.
    std::vector<std::uint8_t> pdu{f.function};
    PutBe16(pdu, f.address);
    const auto valueCount = static_cast<std::int64_t>(f.values.size());
    switch (f.function) {
        case fc::kReadCoils:
        case fc::kReadDiscreteInputs:
        case fc::kReadHoldingRegisters:
        case fc::kReadInputRegisters:
            check.Count(f.count, ReadCountLimit(f.function));
            check.Within(f.address, f.count);
            PutBe16(pdu, f.count);
            break;
        case fc::kWriteSingleCoil:
            check.OneValue();
            // OneValue must have passed before values[0] may be read.
            if (!check.Failed() && f.values[0] != 0 && f.values[0] != 1 && f.values[0] != kCoilOn) {
                check.Fail(BuildError::Value,
                           w("值 " + Num(f.values[0]) + " 须为 0、1 或 0xFF00",
                             "value " + Num(f.values[0]) + " must be 0, 1 or 0xFF00"));
            }
            // Any accepted nonzero value, 1 or 0xFF00, is sent as 0xFF00.
            if (!check.Failed()) PutBe16(pdu, f.values[0] == 0 ? 0 : kCoilOn);
            break;
        case fc::kWriteSingleRegister:
            check.OneValue();
            check.Registers();
            if (!check.Failed()) PutBe16(pdu, f.values[0]);
            break;
        case fc::kWriteMultipleCoils: {
            check.ValueCount(WriteCountLimit(f.function));
            check.Coils();
            check.Within(f.address, valueCount);
            if (check.Failed()) break;
            PutBe16(pdu, valueCount);
            // Example: 10 coils need (10 + 7) / 8 = 2 bytes, and coil 9 lands in bit 1 of the
            // second byte.
            pdu.push_back(static_cast<std::uint8_t>((valueCount + 7) / 8));
            // Coil i is bit i % 8 of byte i / 8, least significant first.
            for (std::size_t i = 0; i < f.values.size(); ++i) {
                if (i % 8 == 0) pdu.push_back(0);
                if (f.values[i] != 0) pdu.back() |= static_cast<std::uint8_t>(1U << (i % 8));
            }
            break;
        }
        case fc::kWriteMultipleRegisters:
            check.ValueCount(WriteCountLimit(f.function));
            check.Registers();
            check.Within(f.address, valueCount);
            if (check.Failed()) break;
            PutBe16(pdu, valueCount);
            // At most 123 values pass, so 2 × 123 = 246 still fits in the byte.
            pdu.push_back(static_cast<std::uint8_t>(2 * valueCount));
            for (const std::int64_t v : f.values) PutBe16(pdu, v);
            break;
        case fc::kReadWriteMultipleRegisters:
            // The read address already follows the function code. The read count, write address,
            // write count, byte count and values come next, which puts the byte count at offset 9,
            // as the table's request shape expects.
            check.Count(f.count, ReadCountLimit(f.function));
            check.Within(f.address, f.count);
            check.Address(f.writeAddress, "写地址", "write address");
            check.ValueCount(WriteCountLimit(f.function));
            check.Registers();
            check.Within(f.writeAddress, valueCount);
            if (check.Failed()) break;
            PutBe16(pdu, f.count);
            PutBe16(pdu, f.writeAddress);
            PutBe16(pdu, valueCount);
            pdu.push_back(static_cast<std::uint8_t>(2 * valueCount));
            for (const std::int64_t v : f.values) PutBe16(pdu, v);
            break;
    }
    if (check.Failed()) return check.Result();

    BuiltRequest built = check.Result();
    std::vector<std::uint8_t>& out = built.bytes;
    // The unit goes first for both framings: an RTU frame starts with it, and WithMbapHeader takes
    // the unit and PDU together.
    out.push_back(static_cast<std::uint8_t>(f.unit));
    out.insert(out.end(), pdu.begin(), pdu.end());
    if (f.framing == Framing::Tcp) {
        // Every request the builder makes fits in a frame.
        out = *WithMbapHeader(static_cast<std::uint16_t>(f.transactionId), out);
    } else {
        // The CRC is appended low byte first, the order RtuRequestOf accepts.
        const std::uint16_t crc = msgtext::Crc16Modbus(out.data(), out.size());
        out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        out.push_back(static_cast<std::uint8_t>(crc >> 8));
    }
    return built;
}

std::span<const std::uint8_t> UnitAndPdu(const BuiltRequest& built, Framing framing) {
    const std::span<const std::uint8_t> bytes(built.bytes);
    // A failed build gives an empty span.
    if (built.error != BuildError::None || bytes.empty()) return {};
    // For RTU the two CRC bytes are dropped; for TCP the six bytes of transaction id, protocol id
    // and length are dropped, leaving the unit first.
    return framing == Framing::Rtu ? bytes.first(bytes.size() - 2) : bytes.subspan(6);
}

std::string RequestText(std::span<const std::uint8_t> bytes) { return msgtext::TidyText(bytes.data(), bytes.size()); }

}  // namespace modbus

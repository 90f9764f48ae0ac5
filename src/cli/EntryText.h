#pragma once

#include <cstdint>
#include <string>

// The reply view's entry texts, byte for byte as the window makes them
// (COvelinDlg::OnReceive and OnTimeout): the command line makes every entry
// through these two and nowhere else.
namespace cli {

// "(n) " stamp "    字节数: len  " source "\r\n" body; the body is "%.2X "
// per byte, or with `asText` the bytes themselves without the zero bytes.
std::string ReceiveEntryText(std::uint64_t number, const std::string& timeStamp, const std::uint8_t* data,
                             std::int32_t length, const std::string& sourceText, bool asText);

// "(n) " stamp "\r\n超时"
std::string TimeoutEntryText(std::uint64_t number, const std::string& timeStamp);

}  // namespace cli

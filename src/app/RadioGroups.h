#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "app/DialogHost.h"

// The window's groups of radio buttons, in the order of the index that
// names the checked one (in the logic's fields and in the settings file).
namespace app {

inline constexpr std::array<int, 2> kViewGroup = {ctl::ViewHex, ctl::ViewAsc};
inline constexpr std::array<int, 2> kModeGroup = {ctl::ModeSingle, ctl::ModeLoop};
inline constexpr std::array<int, 3> kChannelGroup = {ctl::ChannelSerial, ctl::ChannelUdp, ctl::ChannelTcp};

// The index of the checked button; -1 when none is.
template <std::size_t N>
std::int32_t ReadRadioGroup(const IDialogHost& host, const std::array<int, N>& group) {
    for (std::size_t i = 0; i < N; ++i) {
        if (host.IsChecked(group[i])) return static_cast<std::int32_t>(i);
    }
    return -1;
}

// Checks the button at `index` and clears the others.
template <std::size_t N>
void WriteRadioGroup(IDialogHost& host, const std::array<int, N>& group, std::int32_t index) {
    for (std::size_t i = 0; i < N; ++i) {
        host.SetChecked(group[i], static_cast<std::int32_t>(i) == index);
    }
}

}  // namespace app

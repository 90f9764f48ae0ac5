/*
 * Holds the abstract channel's do-nothing defaults and its hand-over from worker threads.
 * EnsureWindow creates the GuiHandOff once, and that hand-over passes each chunk to the virtual
 * OnCommMessage. It then asks the timer service to make its window. SetAddress stores the text
 * before it makes sure of both.
 */
#include "comm/IComm.h"

#include "platform/gui/Application.h"
#include "platform/gui/GuiThread.h"
#include "timer/CDTimer.h"

namespace Comm {

IComm::IComm() = default;

// The hand-over goes with the channel: chunks still queued for it are dropped.
IComm::~IComm() = default;

// Accepts any pointer, null too, and keeps none.
bool IComm::AddListener(ICommListener*) { return true; }

void IComm::RemoveListener(ICommListener*) { }

// If the open fails, nothing is sent.
bool IComm::OpenAndSend(CommFrame frame, std::string address) {
    if (!Open(std::move(address))) {
        return false;
    }
    return Send(frame);
}

void IComm::OnCommMessage(std::span<const std::uint8_t>, platform::MonotonicTime) { }

void IComm::CancelFrames() { }

bool IComm::FramesPending() const { return false; }

void IComm::OnTimer(int) { }

bool IComm::SetAddress(std::string address) {
    addressText = std::move(address);
    return EnsureWindow();
}

std::string IComm::GetAddress() const { return addressText; }

bool IComm::EnsureWindow() {
    // Once the hand-over exists, this returns true without asking the timer service again.
    if (handOff) {
        return true;
    }
    // The hand-over stays null here, so a later call tries again.
    if (!platform::GuiObjectsPossible()) {
        return false;
    }
    // The lambda keeps `this`. That holds because the channel owns the hand-over.
    handOff = std::make_unique<platform::GuiHandOff>(
        [this](std::span<const std::uint8_t> chunk, platform::MonotonicTime endedAt) {
            OnCommMessage(chunk, endedAt);
        });
    return Timer::CDTimer::Instance()->EnsureWindow();
}

}  // namespace Comm

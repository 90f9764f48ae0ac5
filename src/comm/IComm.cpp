#include "comm/IComm.h"

#include <QCoreApplication>

#include "platform/HiddenWindow.h"
#include "platform/MainWindow.h"
#include "timer/CDTimer.h"

namespace Comm {

IComm::IComm() = default;

// The window goes with the channel: hand-overs still queued for it are dropped.
IComm::~IComm() = default;

bool IComm::AddListener(ICommListener*) { return true; }

void IComm::RemoveListener(ICommListener*) { }

bool IComm::OpenAndSend(CommFrame frame, std::string address) {
    if (!Open(std::move(address))) {
        return false;
    }
    return Send(frame);
}

void IComm::OnCommMessage(std::uintptr_t, std::intptr_t) { }

void IComm::DropWaitingFrames() { }

void IComm::OnTimer(int) { }

bool IComm::SetAddress(std::string address) {
    addressText = std::move(address);
    return EnsureWindow();
}

std::string IComm::GetAddress() const { return addressText; }

bool IComm::EnsureWindow() {
    if (window) {
        return true;
    }
    if (!platform::MainWindowExists() || QCoreApplication::instance() == nullptr) {
        return false;
    }
    window = std::make_unique<platform::HiddenWindow>(
        [this](std::uintptr_t wParam, std::intptr_t lParam) { OnCommMessage(wParam, lParam); });
    return Timer::CDTimer::Instance()->EnsureWindow();
}

}  // namespace Comm

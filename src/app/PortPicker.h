#pragma once

#include <memory>
#include <string>

#include "app/DialogHost.h"
#include "platform/serial/SerialDevices.h"

namespace platform {
class DeviceWatch;
}

namespace app {

// The port box's list: the serial devices, read again as they come and go,
// each with what it is; the console is marked and never chosen for the user,
// and opens only on the user's word.
class PortPicker {
public:
    // `roots`: where the list comes from (tests give a tree of their own).
    PortPicker(IDialogHost& dialogHost, platform::SerialPortRoots roots);
    ~PortPicker();

    // Fills the list, choosing the first port, and follows the devices from
    // now on.
    void Start();
    // Reads the devices again into the list; the box's text stays.
    void Refresh() { Fill(false); }
    // The device the box's text names: a path as typed, COMn as its
    // /dev/ttyS path; empty for anything else.
    std::string Device() const;
    // True unless `device` is the console and the user declines to open it
    // (asked once per device).
    bool ConfirmConsole(const std::string& device);

private:
    void Fill(bool initial);

    IDialogHost& host;
    platform::SerialPortRoots roots;
    std::unique_ptr<platform::DeviceWatch> watch;
    std::string consoleConfirmed;  // the console device the user agreed to open
};

}  // namespace app

#pragma once

#include <string>
#include <vector>

namespace msgtext {

// Clears `ports` and fills it with the /dev paths of the machine's serial
// devices in natural order (see platform::ListSerialDevices for the rule).
void ListSerialPorts(std::vector<std::string>& ports);
// The same over another sysfs class directory and device directory (tests).
void ListSerialPorts(std::vector<std::string>& ports, const std::string& sysClassTty, const std::string& devDir);

}  // namespace msgtext

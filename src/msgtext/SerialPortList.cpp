/*
 * Fetches serial device paths through platform::ListSerialDevices, replacing the vector's
 * contents; the short overload reads /sys/class/tty and /dev.
 */
#include "msgtext/SerialPortList.h"

#include "platform/serial/SerialDevices.h"

namespace msgtext {

void ListSerialPorts(std::vector<std::string>& ports) { ListSerialPorts(ports, "/sys/class/tty", "/dev"); }

void ListSerialPorts(std::vector<std::string>& ports, const std::string& sysClassTty, const std::string& devDir) {
    ports = platform::ListSerialDevices(sysClassTty, devDir);
}

}  // namespace msgtext

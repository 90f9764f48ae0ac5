#pragma once

#include <vector>

namespace serialtest {

// A UART's driver played on a pseudo-terminal, for as long as it lives. A
// stand-in, since no device here refuses a rate: a pseudo-terminal takes
// any. It takes the place of the line's driver ioctl, hands every call on to
// the device, records the rate each TCSETS2 asks for, and keeps its earlier
// rate when asked for one above `fastest`, as the 8250 does for a rate beyond
// its clock (0: it takes any rate, as the pseudo-terminal does).
class UartDriver {
public:
    explicit UartDriver(unsigned fastest = 0);
    ~UartDriver();
    UartDriver(const UartDriver&) = delete;
    UartDriver& operator=(const UartDriver&) = delete;

    // The output rates asked for, in order, each with its input rate and
    // whether both were asked through BOTHER.
    struct Asked {
        unsigned outputRate = 0;
        unsigned inputRate = 0;
        bool anyRate = false;
    };
    std::vector<Asked> AskedRates() const;
};

}  // namespace serialtest

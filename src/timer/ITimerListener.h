#pragma once

namespace Timer {

// Owner of one one-shot timer of the timer service. The service never
// destroys listeners, so the destructor is not part of the interface.
class ITimerListener {
public:
    virtual void OnTimer(int timerId) = 0;

protected:
    ITimerListener() = default;
    ~ITimerListener() = default;
};

}  // namespace Timer

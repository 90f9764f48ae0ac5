#include "comm/serial/SerialPort.h"
#include "comm/serial/SerialOpenReason.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "modbus/Framing.h"
#include "msgtext/Wording.h"
#include "platform/gui/GuiThread.h"
#include "platform/io/ErrorOutput.h"

namespace Comm {

namespace {

constexpr std::chrono::milliseconds kStopBound{500};

SerialFault::Step FailedStep(platform::SerialOp op) {
    switch (op) {
        case platform::SerialOp::Wait:
        case platform::SerialOp::Read:
        case platform::SerialOp::ReadWait: return SerialFault::Step::Read;
        case platform::SerialOp::Write: return SerialFault::Step::Write;
    }
    return SerialFault::Step::Read;
}

}  // namespace

CSerialPort::CSerialPort() = default;

CSerialPort::~CSerialPort() {
    StopWorker();
    std::lock_guard lock(portLock);
    ClosePort();
}

bool CSerialPort::OpenPort(platform::GuiHandOff* ownerWindow, int number,
                           const platform::SerialLineSettings& settings) {
    const bool opened = OpenPort(ownerWindow, platform::ComPortDevicePath(number), settings);
    portNumber = number;
    return opened;
}

bool CSerialPort::OpenPort(platform::GuiHandOff* ownerWindow, int number, int baudRate, char parityLetter, int dataBits,
                           int stopBits) {
    return OpenPort(ownerWindow, number, platform::SerialLineSettings{baudRate, parityLetter, dataBits, stopBits});
}

bool CSerialPort::OpenPort(platform::GuiHandOff* ownerWindow, const std::string& device, int baudRate,
                           char parityLetter, int dataBits, int stopBits) {
    return OpenPort(ownerWindow, device, platform::SerialLineSettings{baudRate, parityLetter, dataBits, stopBits});
}

bool CSerialPort::OpenPort(platform::GuiHandOff* ownerWindow, const std::string& device,
                           const platform::SerialLineSettings& settings) {
    StopWorker();

    // Fresh events and a fresh transmit request on every call.
    const bool eventsReady = worker.Reset();
    owner = ownerWindow;
    portNumber = 0;
    devicePath = device;
    settingsText = platform::FormatLineSettings(settings);
    lineSettings = settings;
    openFailure = {};

    bool configureFailed = false;
    int failedErr = 0;
    {
        std::lock_guard lock(portLock);
        ClosePort();
        if (!eventsReady) {
            return false;  // no worker could run without its events
        }
        platform::SerialOpenFailure& failure = openFailure;
        const int fd = platform::OpenSerialDevice(devicePath, failure);
        {
            std::lock_guard fdGuard(fdLock);
            portFd = fd;
        }
        if (portFd < 0) {
            openFailureText = SerialOpenFailureText(devicePath, failure);
            return false;
        }
        openFailureText.clear();
        portOpen.store(true);

        platform::SerialConfigStep step = platform::SerialConfigStep::None;
        failedErr = platform::ConfigureSerialDevice(portFd, settings, step);
        switch (step) {
            case platform::SerialConfigStep::Rate:
                // A line at another rate than asked garbles every frame: the
                // port does not open, and the reason names the rate.
                ClosePort();
                failure = {platform::SerialOpenError::RateRefused, failedErr, 0, {}, settings.baudRate};
                openFailureText = SerialOpenFailureText(devicePath, failure);
                return false;
            case platform::SerialConfigStep::GetState:
            case platform::SerialConfigStep::BuildSettings:
            case platform::SerialConfigStep::SetState: configureFailed = true; break;
            case platform::SerialConfigStep::None: break;
        }
        openedNode = platform::IdentifyNode(portFd);
        if (const int linesErr = ApplyControl(); linesErr != 0 && !configureFailed) {
            configureFailed = true;
            failedErr = linesErr;
        }
        platform::PurgeSerialDevice(portFd);
    }
    // Reported after the lock is released: the hook may show a box whose
    // event loop runs anything, this driver's operations included.
    if (configureFailed) {
        ReportFault(SerialFault::Step::Configure, failedErr, false);
    }
    return true;
}

bool CSerialPort::StartWorker() {
    if (worker.Started()) {
        StopWorker();
    }
    if (portFd < 0) {
        return false;
    }
    workerFaultHook = faultHook;
    workerGoneHook = deviceGoneHook;
    workerTransmittedHook = transmittedHook;
    noticesLive = std::make_shared<bool>(true);
    platform::SerialTiming timing;
    timing.readSize = std::min<std::size_t>(readSize, kReadBufferSize);
    timing.readInterval = QuietGapDuration();
    timing.writePiece = kTxBufferSize;
    platform::SerialWorker::Handlers handlers;
    handlers.chunk = [this](std::span<const std::uint8_t> chunk, platform::MonotonicTime endedAt) {
        return HandOverChunk(chunk, endedAt);
    };
    // The chunks are the news of a line event: nothing more to hand over.
    handlers.lineEvent = [] { return true; };
    // Posted, not waited for: the worker reads the reply meanwhile, and the
    // notice still runs before the reply's hand-over, which comes after it.
    handlers.transmitted = [this, live = noticesLive](platform::MonotonicTime handedAt) {
        if (!workerTransmittedHook || owner == nullptr) return;
        owner->Post([live, hook = workerTransmittedHook, handedAt] {
            if (*live) hook(handedAt);
        });
    };
    handlers.error = [this](platform::SerialOp op, int err) {
        // A device that went away is no fault to acknowledge: the owner
        // hears of it once and may wait for it to come back. The write of a
        // frame may be the first to find it gone, before the read does.
        const bool gone = op == platform::SerialOp::Read || platform::SerialDeviceGoneError(err);
        if (gone && workerGoneHook && owner != nullptr) {
            RunOnGuiThread(workerGoneHook);
            return;
        }
        ReportFault(FailedStep(op), err, true);
    };
    handlers.ended = [this] { ClosePort(); };
    handlers.chunkEnd = chunkEnd;
    return worker.Start(portFd, portLock, timing, std::move(handlers), kWorkerThreadName);
}

bool CSerialPort::StopWorker() {
    if (noticesLive) *noticesLive = false;
    worker.RequestStop();
    if (!worker.Started()) {
        return true;
    }
    const bool inTime = worker.WaitEnded(kStopBound);
    if (!inTime) {
        std::fprintf(stderr, "serial worker on %s did not end within %lld ms; waiting for it\n", devicePath.c_str(),
                     static_cast<long long>(kStopBound.count()));
    }
    worker.Join();
    return inTime;
}

void CSerialPort::RequestTransmit(const std::uint8_t* data, std::size_t length,
                                  platform::SerialWorker::ReplyEnd replyEnd, platform::BeforeWrite before) {
    worker.RequestTransmit(data != nullptr ? std::span<const std::uint8_t>(data, length)
                                           : std::span<const std::uint8_t>(),
                           std::move(replyEnd), before);
}

std::chrono::microseconds CSerialPort::QuietGapDuration() const {
    if (!control.gap.modbusCharacters) return std::chrono::milliseconds(std::max(control.gap.milliseconds, 0));
    return modbus::InterFrameGap(lineSettings.baudRate, platform::BitsPerCharacter(lineSettings));
}

bool CSerialPort::HandOverChunk(std::span<const std::uint8_t> chunk, platform::MonotonicTime endedAt) {
    if (owner == nullptr) {
        return true;  // no window to deliver to: the chunk is dropped
    }
    platform::GuiHandOff* window = owner;
    // The call owns its bytes: a hand-over already running when a stop comes
    // finishes after the worker has gone, perhaps while a new worker reads.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(chunk.begin(), chunk.end());
    const bool delivered =
        window->RunAndWait([window, bytes, endedAt] { window->DeliverChunk(*bytes, endedAt); }, worker.StopFd());
    return delivered || !worker.StopRequested();
}

bool CSerialPort::RunOnGuiThread(std::function<void()> call) {
    if (owner == nullptr) {
        return true;
    }
    const bool delivered = owner->RunAndWait(std::move(call), worker.StopFd());
    return delivered || !worker.StopRequested();
}

void CSerialPort::ReportFault(SerialFault::Step step, int err, bool onWorker) {
    SerialFault fault{step, devicePath, err};
    const FaultHook& hook = onWorker ? workerFaultHook : faultHook;
    if (!hook || (onWorker && owner == nullptr)) {
        std::fprintf(stderr, "[%s] %s\n", kErrorCaption, SerialFaultText(fault).c_str());
        return;
    }
    if (!onWorker) {
        hook(fault);
        return;
    }
    RunOnGuiThread([hook, fault = std::move(fault)] { hook(fault); });
}

int CSerialPort::ApplyControl() {
    int linesErr = platform::SetOutputLines(portFd, control.rts, control.dtr);
    // A device without modem lines (a pseudo-terminal) has none to set.
    if (linesErr == ENOTTY || linesErr == EINVAL) linesErr = 0;
    rs485Error = platform::ApplyRs485(portFd, control.rs485);
    // A mode the driver refused is not held: the settings say what the line does.
    if (rs485Error != 0) control.rs485.enabled = false;
    return linesErr;
}

int CSerialPort::SetControl(const platform::SerialControlSettings& settings) {
    control = settings;
    worker.SetReadInterval(QuietGapDuration());
    std::lock_guard fdGuard(fdLock);
    if (portFd < 0) {
        rs485Error = 0;
        return 0;
    }
    ApplyControl();
    return rs485Error;
}

int CSerialPort::ReadModemInputs(platform::ModemInputs& inputs) {
    std::lock_guard fdGuard(fdLock);
    if (portFd < 0) return EBADF;
    return platform::ReadModemInputs(portFd, inputs);
}

void CSerialPort::ClosePort() {
    std::lock_guard fdGuard(fdLock);
    if (portFd >= 0) {
        platform::CloseSerialDevice(portFd);
        portFd = -1;
    }
    portOpen.store(false);
}

}  // namespace Comm

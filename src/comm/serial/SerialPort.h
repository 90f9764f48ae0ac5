#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "comm/serial/SerialOpenReason.h"
#include "platform/serial/ModemLines.h"
#include "platform/serial/SerialDevice.h"
#include "platform/serial/SerialWorker.h"

namespace platform {
class GuiHandOff;
}

namespace Comm {

// Drives one serial port for the serial channel: opening and configuring run
// on the GUI thread; one worker thread reads the line in chunks, hands
// each chunk synchronously to the owner window, and writes what the channel
// asks it to transmit.
//
// The worker waits on its stop request wherever it blocks (the line, a
// write, a hand-over, an error box), so StopWorker always finds it ending;
// no thread is ever ended forcibly and `portLock` is never left held.
class CSerialPort {
public:
    static constexpr std::size_t kReadBufferSize = 640;
    // Each write takes at most this many bytes; a longer frame goes out whole
    // in several writes.
    static constexpr std::size_t kTxBufferSize = 1024;
    // The caption of the box a fault is shown in.
    static constexpr const char* kErrorCaption = "Application Error";
    // The worker's name in /proc and in debuggers.
    static constexpr const char* kWorkerThreadName = "serial-worker";

    // Hears of a fault on a port the driver holds, on the GUI thread; the
    // worker waits until it returns (a box that is open) or until it is told
    // to stop.
    using FaultHook = std::function<void(const SerialFault& fault)>;

    CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;
    // Stops the worker and closes the port.
    virtual ~CSerialPort();

    // GUI thread. Ends any worker, closes the port, then opens port
    // `portNumber` (1 is COM1, see platform::ComPortDevicePath) or the device
    // at `devicePath`, and configures it. False only when the device cannot
    // be opened (missing, not a terminal, held elsewhere) or its driver does
    // not take the rate; nothing is reported then. A configuration step that
    // fails otherwise goes to the fault hook and the port stays open with
    // what was applied so far.
    bool OpenPort(platform::GuiHandOff* owner, int portNumber, const platform::SerialLineSettings& settings);
    bool OpenPort(platform::GuiHandOff* owner, const std::string& devicePath,
                  const platform::SerialLineSettings& settings);
    bool OpenPort(platform::GuiHandOff* owner, int portNumber, int baudRate, char parityLetter, int dataBits,
                  int stopBits);
    bool OpenPort(platform::GuiHandOff* owner, const std::string& devicePath, int baudRate, char parityLetter,
                  int dataBits, int stopBits);

    // GUI thread: starts the worker on the port OpenPort opened. False
    // when the thread cannot be started.
    bool StartWorker();

    // GUI thread: asks the worker to stop and joins it. The worker closes
    // the port itself. True when it ended within 500 ms (or there was none).
    // Should it ever take longer, StopWorker still waits for it: a thread
    // left behind could hold the port lock or outlive the buffers it uses.
    bool StopWorker();

    // GUI thread: the transmit request (see platform::SerialWorker); the
    // reply end, when given, ends the reply's chunk before the quiet gap.
    void RequestTransmit(const std::uint8_t* data, std::size_t length, platform::SerialWorker::ReplyEnd replyEnd = {},
                         platform::BeforeWrite before = platform::BeforeWrite::Purge);

    // GUI thread: ends every chunk as soon as its bytes hold a whole frame,
    // from the next StartWorker on (each worker gets a fresh copy).
    void SetChunkEnd(platform::SerialWorker::ChunkEnd end) { chunkEnd = std::move(end); }

    // Without a fault hook a fault goes to standard error.
    void SetFaultHook(FaultHook hook) { faultHook = std::move(hook); }
    // Runs on the GUI thread after the worker has written a whole frame, with
    // the moment the worker handed its last byte to the driver. The worker
    // does not wait for it; a notice of a worker since stopped never runs.
    using TransmittedHook = std::function<void(platform::MonotonicTime handedAt)>;
    void SetTransmittedHook(TransmittedHook hook) { transmittedHook = std::move(hook); }
    // Runs on the GUI thread when the worker ended because its device
    // went away (unplugged, hung up); in place of a fault.
    void SetDeviceGoneHook(std::function<void()> hook) { deviceGoneHook = std::move(hook); }

    // GUI thread: the line settings of the last OpenPort as text
    // ("baud=9600 parity=N data=8 stop=1").
    const std::string& SettingsText() const { return settingsText; }
    // Why the last OpenPort could not open its device (SerialOpenFailureText);
    // empty after one that could.
    const std::string& OpenFailureText() const { return openFailureText; }
    // The same, typed (reason None after an open that succeeded).
    const platform::SerialOpenFailure& OpenFailure() const { return openFailure; }
    // The device node the last OpenPort that succeeded opened.
    const std::optional<platform::NodeIdentity>& OpenedNode() const { return openedNode; }

    // GUI thread: RTS, DTR, RS-485 mode and the quiet gap, applied by every
    // OpenPort and at once to a port that is open. Returns the driver's refusal of
    // RS-485 mode (0 when it took it, or when the port is closed).
    int SetControl(const platform::SerialControlSettings& settings);
    // What the port holds: the settings given, with RS-485 mode off once
    // the driver has refused it.
    const platform::SerialControlSettings& Control() const { return control; }
    // GUI thread: the driver's refusal of RS-485 mode at the last apply, or 0.
    int Rs485Error() const { return rs485Error; }
    // How long the line stays quiet before a chunk ends: the gap of the
    // settings at the rate and character of the last OpenPort.
    std::chrono::microseconds QuietGapDuration() const;
    // GUI thread: the input lines of the open port; 0, or errno (EBADF
    // when no port is open). Does not wait for a frame being written.
    int ReadModemInputs(platform::ModemInputs& inputs);

    bool PortOpen() const { return portOpen.load(); }
    // The device the last OpenPort named.
    const std::string& DevicePath() const { return devicePath; }
    bool WorkerRunning() const { return worker.Running(); }

    // Passes of the worker's wait loop since the last OpenPort; for the
    // benchmark, which checks that an idle line costs no wake-ups.
    std::uint64_t WorkerPasses() const { return worker.Passes(); }

    // Set by the channel before the first OpenPort; never exceeds
    // kReadBufferSize.
    std::uint32_t readSize = kReadBufferSize;

private:
    bool HandOverChunk(std::span<const std::uint8_t> chunk, platform::MonotonicTime endedAt);
    // Worker thread: runs `call` on the GUI thread and waits for it; false
    // when a stop came first.
    bool RunOnGuiThread(std::function<void()> call);
    void ReportFault(SerialFault::Step step, int err, bool onWorker);
    void ClosePort();
    // Under `portLock` with the port open: the output lines' errno when
    // the device has them and refused, or 0.
    int ApplyControl();

    int portFd = -1;      // GUI thread while no worker runs, the worker's while it does
    std::mutex portLock;  // (re)configuration, every read and every write
    // The descriptor's life (taken inside `portLock`): the modem and RS-485
    // ioctls need not wait for a frame that `portLock` holds while it leaves.
    std::mutex fdLock;

    platform::GuiHandOff* owner = nullptr;
    int portNumber = 0;
    std::string devicePath;
    std::string openFailureText;
    platform::SerialOpenFailure openFailure;
    std::optional<platform::NodeIdentity> openedNode;
    std::string settingsText;
    platform::SerialLineSettings lineSettings;
    platform::SerialControlSettings control;
    int rs485Error = 0;
    FaultHook faultHook;
    FaultHook workerFaultHook;  // the worker's copy, taken when it starts
    std::function<void()> deviceGoneHook;
    std::function<void()> workerGoneHook;  // the worker's copy
    TransmittedHook transmittedHook;
    TransmittedHook workerTransmittedHook;  // the worker's copy
    // GUI thread: true while the worker whose notices these are may still
    // be heard; StopWorker clears it, so a notice posted before the stop
    // and run after it is dropped.
    std::shared_ptr<bool> noticesLive;
    platform::SerialWorker::ChunkEnd chunkEnd;

    std::atomic<bool> portOpen{false};
    platform::SerialWorker worker;  // last: it ends before what its handlers use
};

}  // namespace Comm

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Comm {

class IComm;

// Receives what a channel reports, always on the GUI thread.
class ICommListener {
public:
    ICommListener() = default;
    ICommListener(const ICommListener&) = delete;
    ICommListener& operator=(const ICommListener&) = delete;

    // Deletes every channel of `ownedComms` in list order; null entries are skipped.
    virtual ~ICommListener();

    // `data` is valid only during the call and must not be written.
    virtual void OnReceive(IComm* source, const std::uint8_t* data, std::int32_t length, std::string sourceText) = 0;
    virtual void OnTimeout(IComm* source);
    // A frame that named this listener has been handed to the line: its
    // bytes, valid only during the call. Each frame is told of once, before
    // its reply (it may go unsaid for a frame that never left). Nothing by
    // default.
    virtual void OnFrameSent(IComm* source, const std::uint8_t* data, std::int32_t length);
    // A line the channel has to say about itself (its device went away, came
    // back); no reply and no frame of its own.
    virtual void OnChannelNote(IComm* source, const std::string& text);
    // The channel's State() has changed (a connection made or lost); it may
    // be read during the call. Nothing by default.
    virtual void OnChannelStateChanged(IComm* source);

    // Channels created by the object that derives from this interface; owned.
    std::vector<IComm*> ownedComms;
};

}  // namespace Comm

/*
 * Listens on one UDP port and hands each datagram, with its sender's text, to every listener still
 * registered. Open only records the port; the bind happens when a listener is added, and the
 * socket closes when the last listener leaves or Stop runs. The sender is stored before the
 * listeners are called, so a callback can read it and answer through SendTo.
 */
#include "comm/NetUDPWatch.h"

#include <algorithm>

#include "comm/NetAddress.h"

namespace Comm {

CNetUDPWatch::CNetUDPWatch() {
    socket.SetHandler([this](const std::uint8_t* data, std::int32_t length, const platform::Ipv4Endpoint& from) {
        // Stored before any listener runs, so that Sender() and a SendTo answer made inside a
        // callback refer to this datagram.
        sender = from;
        // A tab, a space, "<", U+2014, a space.
        const std::string sourceText = "\t <\u2014 " + SenderText(from);
        // A listener may register or unregister others from its callback:
        // walk a snapshot and skip whoever has left meanwhile.
        const std::vector<ICommListener*> snapshot = listeners;
        for (ICommListener* listener : snapshot) {
            if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) continue;
            listener->OnReceive(this, data, length, sourceText);
        }
    });
}

CNetUDPWatch::~CNetUDPWatch() {
    listeners.clear();
    socket.Close();
}

bool CNetUDPWatch::AddListener(ICommListener* listener) {
    if (listener == nullptr) return false;
    std::erase(listeners, listener);
    listeners.push_back(listener);
    // A failed bind leaves bound false, so the next AddListener tries again; the listener stays
    // registered either way.
    if (!bound) bound = socket.Open(listenPort);
    return bound;
}

void CNetUDPWatch::RemoveListener(ICommListener* listener) {
    if (listener == nullptr) return;
    std::erase(listeners, listener);
    if (bound && listeners.empty()) Unbind();
}

bool CNetUDPWatch::Send(CommFrame) { return false; }

bool CNetUDPWatch::SendTo(std::span<const std::uint8_t> bytes, const platform::Ipv4Endpoint& to) {
    return bound && socket.SendTo(bytes.data(), bytes.size(), to);
}

bool CNetUDPWatch::Open(std::string portText) {
    listenPort = ParsePortText(portText);
    SetAddress(std::move(portText));
    return true;
}

bool CNetUDPWatch::Start() { return false; }

bool CNetUDPWatch::Stop() {
    if (bound) {
        Unbind();
        listeners.clear();
    }
    return true;
}

void CNetUDPWatch::Unbind() {
    socket.Close();
    bound = false;
}

}  // namespace Comm

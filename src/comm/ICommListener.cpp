/*
 * Gives the listener's optional events empty defaults, and deletes the channels a listener owns
 * when it is destroyed.
 */
#include "comm/ICommListener.h"

#include "comm/IComm.h"

namespace Comm {

ICommListener::~ICommListener() {
    for (IComm* comm : ownedComms) {
        delete comm;
    }
    ownedComms.clear();
}

void ICommListener::OnTimeout(IComm*) { }

void ICommListener::OnFrameSent(IComm*, const std::uint8_t*, std::int32_t) { }
void ICommListener::OnChannelNote(IComm*, const std::string&) { }

void ICommListener::OnChannelStateChanged(IComm*) { }

}  // namespace Comm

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

}  // namespace Comm

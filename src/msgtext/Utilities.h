#pragma once

// The small stateless helpers shared by the main window and the channels,
// one header per subject.
#include "msgtext/IpText.h"
#include "msgtext/SerialPortList.h"
#include "msgtext/TextPieces.h"
#include "msgtext/TimeStamp.h"
#include "msgtext/Version.h"

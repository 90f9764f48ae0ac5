#pragma once

// The example files that come with the program (docs/examples), as the
// tests read them. For test programs, which know the source tree's folder.
#include <string>

#include "support/Files.h"

namespace testsupport {

// The example's text; empty when it cannot be read.
inline std::string ExampleText(const std::string& name) {
    return ReadFile(std::string(OVELIN_SOURCE_DIR) + "/docs/examples/" + name);
}

}  // namespace testsupport

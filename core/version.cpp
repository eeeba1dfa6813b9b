#include "core/version.h"

namespace d88cut {

const char* libraryVersion() { return D88CUT_VERSION; }

const char* licenseNotice() {
    return "Copyright (c) 2026 the d88cut authors\n"
           "MIT License: free to use, copy, change and pass on, with no warranty; see LICENSE\n";
}

}  // namespace d88cut

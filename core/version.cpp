#include "core/version.h"

namespace d88cut {

const char* libraryVersion() { return D88CUT_VERSION; }

}  // namespace d88cut

// The version of the library linked, as its build set it.
#pragma once

namespace d88cut {

// "MAJOR.MINOR.PATCH" of the library linked; the installed <d88cut/version.h> also gives the
// version of the headers as macros.
const char* libraryVersion();

}  // namespace d88cut

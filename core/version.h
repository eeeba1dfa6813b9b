// The version of the library linked, as its build set it.
#pragma once

namespace d88cut {

// "MAJOR.MINOR.PATCH" of the library linked; the installed <d88cut/version.h> also gives the
// version of the headers as macros.
const char* libraryVersion();

// Who holds the copyright and under which licence the library and the programs are passed on,
// as --version prints it: two lines, each ending in a newline.
const char* licenseNotice();

}  // namespace d88cut

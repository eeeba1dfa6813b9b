// What each system answers for the rules of names that names.cpp writes once: the words of an
// errno value, whether a directory's name already ends in a separator, and the number that
// tells this process's temporary files from another's. posix.cpp and windows.cpp give them.
#pragma once

#include <cstddef>

namespace platform {

const char* systemErrorText(int error);
bool endsInSeparator(const char* directory, std::size_t length);
unsigned long processNumber();

}  // namespace platform

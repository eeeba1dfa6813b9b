// d88cut as a library: read D88 images, recognise ZOREN disk A, report what its disks hold,
// cut OP, MAIN, SUB and ED out of it, and put changed files back. Nothing here prints or exits.
//
//   d88cut::Image        an image, opened from a file or from bytes: examine (DiskInfo), cut
//                        into memory (CutFile) or into a directory (CutReport), put (PutReport)
//   d88cut::DiskLayout   what disk A is: its system name and its files, where and how big
//   d88cut::Result       each call's answer: the value, or the Error that stopped it
//   d88cut::ErrorKind,   the kinds of refusals, failures and warnings, with the names JSON and
//   d88cut::WarningKind  the Python module give them (errorName, warningName)
//   D88CUT_VERSION_*     the headers' version; d88cut::libraryVersion() the library's
//
// Every type here is small (none over 1 KiB): keep any of them on any thread's stack. Results
// own their data. Ownership, lifetime, threads and errors are told in image.h and result.h.
// Build with pkg-config's "d88cut" or CMake's d88cut::d88cut.
#pragma once

#include <d88cut/image.h>
#include <d88cut/kinds.h>
#include <d88cut/layout.h>
#include <d88cut/result.h>
#include <d88cut/version.h>

// d88cut as a library: read D88 images, recognise ZOREN disk A, report what its disks hold,
// cut OP, MAIN, SUB and ED out of it, and put changed files back. Nothing here prints or exits:
// every result is a value, and every state lives in an object the caller owns (open images,
// cutters, examiners and putters may be used from several threads, one object per thread).
//
//   d88::D88Image       an image, opened from a file (open) or from bytes (openBytes); its
//                       disks, their sectors, and the runs of sectors d88cut reads
//   d88cut::DiskLayout  what disk A is: its system name and its files, where and how big
//   d88cut::chooseDiskA whether a disk is disk A, and d88cut::whyNotDiskA why not
//   d88cut::Examiner    the facts of a disk, as d88info reports them (DiskFacts)
//   d88cut::Cutter      the files of a disk A, written safely into a directory (DiskCut)
//   d88cut::Putter      changed files put back into the image, or into a new one (PutOutcome)
//
// The objects hold their buffers inline and are large (a D88Image under 68 KiB, an Examiner
// under 440 KiB, a Cutter under 780 KiB, a Putter under 976 KiB; more than a thread's stack
// may hold): keep them in static storage or on the heap. A DiskLayout is small: what disk A is
// (the ZOREN one unless the caller describes another) for the cut, the put and the facts.
//
// Ownership and lifetime: a result (DiskFacts, DiskCut, PutOutcome) belongs to the object that
// answered it and stays as it is until that object answers again; copy what must live longer.
// Names and paths in a result point into that object (or into the caller's strings, which must
// outlive it). Bytes handed over as spans stay the caller's and must not change during the call.
// Threads: one object is used by one thread at a time; different objects, even on one image
// file, may be used at once. DiskLayout values and the free functions hold no state.
// Errors: a failure of the system is an errno value (readError(), openError(), error fields);
// a refusal is a value with its kind (DiskChoice; PutProblem, whose kind is an ErrorKind named
// by errorName), worded by the format functions; a warning is a Warning value (formatWarning).
// Files: every call on them goes through a platform::FileSystem, the system's by default;
// useFileSystem hands a D88Image, Cutter or Putter another (one that logs, or fails chosen
// calls), which must outlive the object and may be used by one of its threads at a time.
// Build with pkg-config's "d88cut" or CMake's d88cut::d88cut.
#pragma once

#include "core/cut.h"
#include "core/digest.h"
#include "core/disk_a.h"
#include "core/disk_layout.h"
#include "core/errors.h"
#include "core/info.h"
#include "core/put.h"
#include "core/put_text.h"
#include "core/safe_write.h"
#include "core/text.h"
#include "core/version.h"
#include "core/warnings.h"
#include "d88/d88_image.h"

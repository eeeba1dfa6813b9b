// The words of a put: the report d88put prints and the refusal it says, the same for the
// program and for every other caller of the library's put.
#pragma once

#include "core/put.h"
#include "core/text.h"
#include "core/warnings.h"

namespace d88cut {

// A line per disk and file ("disk 0: MAIN into track 24 sector 2, 8 sectors", "MAIN unchanged in
// disk 0"), then what was, or would be, written.
void formatPutReport(TextBuffer& text, const PutOutcome& outcome, bool dryRun);

// How the caller chooses one disk A, or all of them, in its own terms: the program's options,
// or a script's arguments ("disk=N", "disk=\"all\"").
struct ChoiceWords {
    const char* one = "-d N";
    const char* all = "-d all";
};

// Why nothing was written: one line, and one more when a temporary file was left behind.
// program goes before each line (null: nothing).
void formatPutProblem(TextBuffer& text, const char* program, const PutRequest& request, const PutOutcome& outcome,
                      const ChoiceWords& choosing = {});

// The warnings of a put so far, in the order said: the image's extra disks (image is its path),
// each disk whose walks spent the budget, and an output whose directory could not be flushed.
// A put's warnings only grow, at their end: those said early stay the first. Answers how many.
inline constexpr int kMostPutWarnings = d88::kMaxDisks + 2;
int putWarnings(const PutOutcome& outcome, const char* image, WarningValue (&warnings)[kMostPutWarnings]);


}  // namespace d88cut

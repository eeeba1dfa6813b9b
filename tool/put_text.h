// What d88put says of a put, as text: the report on standard output and the refusal on
// standard error, the same for the program and for every other caller of the library's put.
#pragma once

#include "core/put.h"
#include "tool/text.h"

namespace d88cut {

// A line per disk and file ("disk 0: MAIN into track 24 sector 2, 8 sectors", "MAIN unchanged in
// disk 0"), then what was, or would be, written.
void formatPutReport(TextBuffer& text, const PutOutcome& outcome, bool dryRun);

// Why nothing was written: one line, and one more when a temporary file was left behind.
void formatPutProblem(TextBuffer& text, const PutRequest& request, const PutOutcome& outcome);

}  // namespace d88cut

// d88put's JSON: the plan and what became of it, or the refusal as an object with its kind and
// the fields that apply, in one document on standard output.
#pragma once

#include "core/put.h"

namespace d88cut {

class Console;

// The whole document. written: whether the output was written (or, with a dry run, would be).
void printPutJson(Console& console, const PutRequest& request, const PutOutcome& outcome);

}  // namespace d88cut

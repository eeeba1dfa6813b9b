// Putting changed files back into the sectors of disk A that d88cut cuts them from.
#pragma once

#include "core/cut.h"

namespace d88cut {

struct PutRequest {
    const char* image = nullptr;
    const char* output = nullptr;     // null: the image itself is replaced
    const char* directory = nullptr;  // where the files are read from; null: the current directory
    int disk = -1;                 // -1: every disk A of the image
    bool dryRun = false;
    bool chosen[kTableFiles] = {};         // rows of the cut table named on the command line
    const char* paths[kTableFiles] = {};  // each chosen row's NAME as given
    bool anyChosen = false;         // none named: every table file found in the current directory
};

// The row of the cut table called name, or -1.
int cutTableRow(const char* name);

// Checks everything, then writes the output whole or not at all, and reports on standard
// output; every failure is one message on standard error. Answers the exit code.
int putFiles(const PutRequest& request);

}  // namespace d88cut

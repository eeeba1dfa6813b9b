// The warnings of the library's results as values: each kind declared once, in one table, with
// its name (the kind JSON and the Python module give it) and what it carries; formatWarning
// words any of them. The programs render a warning as a text line or as a JSON object from the
// same value, and nobody assembles one from text. No state: usable from any thread.
#pragma once

#include <d88cut/kinds.h>

#include "core/text.h"

namespace d88cut {

struct FileCut;

struct WarningValue {
    WarningKind kind = WarningKind::moreDisks;
    int disk = -1;               // the disk it is of; -1: the image as a whole
    const char* file = nullptr;  // the layout file it is of, by name
    const char* path = nullptr;
    int error = 0;
    int track = 0;
    int sector = 0;
    int bytesRead = 0;
    int size = 0;
    int replacedDisk = -1;
};

// The two warnings of a whole image's reading, which every program says alike.
inline WarningValue moreDisksWarning(const char* image) {
    WarningValue warning;
    warning.kind = WarningKind::moreDisks;
    warning.path = image;
    return warning;
}
inline WarningValue budgetSpentWarning(int disk) {
    WarningValue warning;
    warning.kind = WarningKind::budgetSpent;
    warning.disk = disk;
    return warning;
}


// "PROGRAM: warning: ...": the warning's line, program's name first (null: none). text.words()
// are its words alone, as JSON carries them.
void formatWarning(TextBuffer& text, const char* program, const WarningValue& warning);

// The warnings of one file of a cut from disk, in the order a report says them: missing (said
// before the file's progress line), incomplete, replaces, kept. Answers how many.
inline constexpr int kMostCutWarnings = 4;
int cutWarnings(const FileCut& file, int disk, WarningValue (&warnings)[kMostCutWarnings]);

}  // namespace d88cut

// The warnings of the library's results as values: each kind declared once, in one table, with
// its name (the kind JSON and the Python module give it) and what it carries; formatWarning
// words any of them. The programs render a warning as a text line or as a JSON object from the
// same value, and nobody assembles one from text. No state: usable from any thread.
#pragma once

#include "core/text.h"

namespace d88cut {

struct FileCut;

enum class WarningKind {
    moreDisks,            // path: the image holds more disks than are read
    budgetSpent,          // disk: its walks stopped at the image's budget of records or bytes
    directoryNotFlushed,  // path, error: the output was replaced, its directory not flushed
    missing,              // disk, file, track, sector: the file's first sector cannot be read
    incomplete,           // disk, file, bytesRead, size: only part of the file was read
    replaces,             // disk, file, replacedDisk: a later disk A's file replaces an earlier one's
    kept,                 // disk, file, error (0: it differs): an existing file stays, with -n
};

struct Warning {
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
inline Warning moreDisksWarning(const char* image) {
    Warning warning;
    warning.kind = WarningKind::moreDisks;
    warning.path = image;
    return warning;
}
inline Warning budgetSpentWarning(int disk) {
    Warning warning;
    warning.kind = WarningKind::budgetSpent;
    warning.disk = disk;
    return warning;
}

struct WarningRow {
    WarningKind kind;
    const char* name;
};
inline constexpr WarningRow kWarnings[] = {
    {WarningKind::moreDisks, "moreDisks"}, {WarningKind::budgetSpent, "budgetSpent"},
    {WarningKind::directoryNotFlushed, "directoryNotFlushed"}, {WarningKind::missing, "missing"},
    {WarningKind::incomplete, "incomplete"}, {WarningKind::replaces, "replaces"}, {WarningKind::kept, "kept"},
};
constexpr const char* warningName(WarningKind kind) { return kWarnings[static_cast<int>(kind)].name; }

// "PROGRAM: warning: ...": the warning's line, program's name first (null: none). text.words()
// are its words alone, as JSON carries them.
void formatWarning(TextBuffer& text, const char* program, const Warning& warning);

// The warnings of one file of a cut from disk, in the order a report says them: missing (said
// before the file's progress line), incomplete, replaces, kept. Answers how many.
inline constexpr int kMostCutWarnings = 4;
int cutWarnings(const FileCut& file, int disk, Warning (&warnings)[kMostCutWarnings]);

}  // namespace d88cut

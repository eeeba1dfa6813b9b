/*
 * Turns warnings held as values into text and derives them from a cut. formatWarning copies a
 * WarningValue into MessageFields and words it by its kind's row, through the same sayWords the
 * errors use. cutWarnings fills a caller's array with one file's warnings.
 */
#include "core/warnings.h"

#include "core/cut.h"
#include "d88/layout.h"
#include "platform/platform.h"

namespace d88cut {

// Each kind's row stands at its own index, so that its name is found without a search.
static_assert([] {
    for (int at = 0; at < static_cast<int>(sizeof kWarnings / sizeof kWarnings[0]); ++at)
        if (static_cast<int>(kWarnings[at].kind) != at) return false;
    return true;
}());

void formatWarning(TextBuffer& text, const char* program, const WarningValue& warning) {
    MessageFields fields;
    // A null path or file leaves the field's empty default, so its placeholder reads as nothing.
    if (warning.path != nullptr) fields.path = warning.path;
    if (warning.file != nullptr) fields.file = warning.file;
    if (warning.error != 0) fields.reason = platform::errorText(warning.error);
    fields.disk = warning.disk;
    fields.track = warning.track;
    fields.sector = warning.sector;
    fields.bytes = warning.bytesRead;
    fields.size = warning.size;
    fields.replaced = warning.replacedDisk;
    // An image says how many disks it reads at most.
    fields.total = d88::kMaxDisks;
    const WarningRow& row = warningRow(warning.kind);
    // The row's variant is chosen only when the row has one and the warning carries a system
    // error; otherwise the row's plain words are used.
    text.sayWords(program, true, row.variant != nullptr && warning.error != 0 ? row.variant : row.words, fields);
}

int cutWarnings(const FileCut& file, int disk, WarningValue (&warnings)[kMostCutWarnings]) {
    // Each of the four checks below adds at most one warning, so count never passes
    // kMostCutWarnings.
    int count = 0;
    const auto next = [&](WarningKind kind) -> WarningValue& {
        WarningValue& warning = warnings[count++];
        // Each slot is reset to its defaults first, so no value from an earlier use of the array
        // remains.
        warning = WarningValue();
        warning.kind = kind;
        warning.disk = disk;
        warning.file = file.name;
        return warning;
    };
    if (file.read == FileState::missing && file.outcome != CutOutcome::failed) {
        WarningValue& warning = next(WarningKind::missing);
        warning.track = file.track;
        warning.sector = file.sector;
    }
    if (file.read == FileState::incomplete) {
        WarningValue& warning = next(WarningKind::incomplete);
        warning.bytesRead = file.bytesRead;
        warning.size = file.size;
    }
    if (file.replacesDisk >= 0) next(WarningKind::replaces).replacedDisk = file.replacesDisk;
    // A kept file carries file.unreadable as its error, which formatWarning uses to pick the row's
    // variant when it is nonzero.
    if (file.outcome == CutOutcome::kept) next(WarningKind::kept).error = file.unreadable;
    return count;
}

}  // namespace d88cut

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
    switch (warning.kind) {
        case WarningKind::moreDisks:
            text.sayWarning(program, "%s holds more than %d disks; only the first %d are read\n",
                            ShownPath(warning.path).text(), d88::kMaxDisks, d88::kMaxDisks);
            break;
        case WarningKind::budgetSpent:
            text.sayWarning(program,
                            "disk %d: its tracks lead further than a real disk's and the image's budget for "
                            "reading them is spent; sectors further on count as missing\n",
                            warning.disk);
            break;
        case WarningKind::directoryNotFlushed:
            text.sayWarning(program, "%s was replaced, but its directory could not be flushed to the disk: %s\n",
                            ShownPath(warning.path).text(), platform::errorText(warning.error));
            break;
        case WarningKind::missing:
            text.sayWarning(program, "%s is missing: track %d sector %d cannot be read\n", warning.file, warning.track,
                            warning.sector);
            break;
        case WarningKind::incomplete:
            text.sayWarning(program, "%s is incomplete: %d of %d bytes read\n", warning.file, warning.bytesRead,
                            warning.size);
            break;
        case WarningKind::replaces:
            text.sayWarning(program, "disk %d is disk A too: its %s replaces the one cut from disk %d\n", warning.disk,
                            warning.file, warning.replacedDisk);
            break;
        case WarningKind::kept:
            if (warning.error != 0)
                text.sayWarning(program, "%s exists and cannot be read (%s); kept\n", warning.file,
                                platform::errorText(warning.error));
            else
                text.sayWarning(program, "%s exists and differs from disk %d's; kept\n", warning.file, warning.disk);
            break;
    }
}

int cutWarnings(const FileCut& file, int disk, WarningValue (&warnings)[kMostCutWarnings]) {
    int count = 0;
    const auto next = [&](WarningKind kind) -> WarningValue& {
        WarningValue& warning = warnings[count++];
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
    if (file.outcome == CutOutcome::kept) next(WarningKind::kept).error = file.unreadable;
    return count;
}

}  // namespace d88cut

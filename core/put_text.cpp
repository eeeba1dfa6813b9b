#include "core/put_text.h"

#include <cstdio>

#include "d88/layout.h"
#include "platform/platform.h"

namespace d88cut {

namespace {

using Kind = PutProblem::Kind;

const char* rowName(const DiskLayout& layout, int row) { return row >= 0 ? layout.file(row).name : "files"; }

}  // namespace

void formatPutReport(TextBuffer& text, const PutOutcome& outcome, bool dryRun) {
    // The files and disks that change: a file that a disk already holds is not written there.
    const DiskLayout& layout = outcome.layout;
    bool changedRow[DiskLayout::kMostFiles] = {};
    ListText disks;
    int changedDisks = 0;
    for (int target = 0; target < outcome.targetCount; ++target) {
        bool diskChanged = false;
        for (int row = 0; row < layout.fileCount(); ++row) {
            if (!outcome.putting[row]) continue;
            const LayoutFile& entry = layout.file(row);
            if (outcome.unchanged[target][row]) {
                text.add("%s unchanged in disk %d\n", entry.name, outcome.targetDisks[target]);
                continue;
            }
            text.add("disk %d: %s into track %d sector %d, %d sectors\n", outcome.targetDisks[target],
                                entry.name, entry.track, entry.sector, entry.size / d88::kSectorLength);
            changedRow[row] = true;
            diskChanged = true;
        }
        if (diskChanged) {
            disks.add(outcome.targetDisks[target]);
            ++changedDisks;
        }
    }
    ListText files;
    for (int row = 0; row < layout.fileCount(); ++row)
        if (changedRow[row]) files.add(layout.file(row).name);
    const char* disksWord = changedDisks == 1 ? "disk" : "disks";
    const ShownPath output(outcome.output);
    const char* dryRunNote = dryRun ? " (dry run: nothing written)" : "";
    if (!outcome.writes) {
        text.add("%s unchanged: every file holds these bytes already%s\n", output.text(), dryRunNote);
        return;
    }
    if (changedDisks == 0)
        text.add("%s %s: a copy of the image, every file unchanged%s\n", dryRun ? "would write" : "wrote",
                            output.text(), dryRunNote);
    else
        text.add("%s %s: %s into %s %s%s\n", dryRun ? "would write" : "wrote", output.text(), files.text(),
                            disksWord, disks.text(), dryRunNote);
}

void formatPutProblem(TextBuffer& text, const char* program, const PutRequest& request, const PutOutcome& outcome,
                      const ChoiceWords& choosing) {
    const PutProblem& problem = outcome.problem;
    const DiskLayout& layout = outcome.layout;
    TableList names;
    const char* path = problem.path != nullptr ? problem.path : "";
    const ShownPath shownPath(path);
    const char* reason = platform::errorText(problem.error);
    switch (problem.kind) {
        case Kind::none:
        case Kind::reportFailed:
        // No put raises these.
        case Kind::directoryUnusable:
        case Kind::unknownFile:
        case Kind::badDisk:
        case Kind::closed:
        case Kind::namedTwice:
            break;
        case Kind::noFiles:
            if (problem.directory != nullptr)
                text.say(program, "none of %s is in %s\n", tableNames(names, layout, ", "), ShownPath(problem.directory).text());
            else
                text.say(program, "none of %s is in the current directory\n", tableNames(names, layout, ", "));
            break;
        case Kind::fileNameTooLong:
            text.say(program, "cannot read %s in %s: %s\n", shownPath.text(), ShownPath(problem.directory).text(),
                     reason);
            break;
        case Kind::fileWrongSize:
            text.say(program, "%s is %lld bytes; it must be %d\n", shownPath.text(),
                     static_cast<long long>(problem.size), layout.file(problem.row).size);
            break;
        case Kind::fileUnreadable:
        case Kind::readFailed:
            formatCannotRead(text, program, path, problem.error);
            break;
        case Kind::imageUnopenable:
            formatCannotOpen(text, program, path, problem.error);
            break;
        case Kind::noImageFile:
            text.say(program, "%s was given as bytes and has no file to replace; give an output\n", shownPath.text());
            break;
        case Kind::imageChanged:
            text.say(program, "%s changed while it was read\n", shownPath.text());
            break;
        case Kind::imageHeld:
            text.say(program, "%s is held by another program; nothing was written\n", shownPath.text());
            break;
        case Kind::imageChangedWhilePut:
            text.say(program, "%s changed while it was being put; nothing was written\n", shownPath.text());
            break;
        case Kind::noDiskA:
            text.say(program, "%s holds no disk A\n", ShownPath(request.image).text());
            break;
        case Kind::diskNotChosen:
            formatDiskChoice(text, program, request.image, problem.disk, problem.choice);
            break;
        case Kind::disksDiffer: {
            // "MAIN differs between disks 0 and 1, ED between disks 0 and 2"
            char which[1024] = {};
            std::size_t used = 0;
            for (int row = 0; row < layout.fileCount(); ++row) {
                if (outcome.differingCount[row] == 0) continue;
                ListText disks;
                for (int at = 0; at < outcome.differingCount[row]; ++at) disks.add(outcome.differing[row][at]);
                used += static_cast<std::size_t>(
                    std::snprintf(which + used, sizeof which - used, "%s%s%s between disks %s", used == 0 ? "" : ", ",
                                  rowName(layout, row), used == 0 ? " differs" : "", disks.text()));
                if (used >= sizeof which) break;
            }
            text.say(program, "%s holds different files in its disk A's: %s; choose one with %s, or all of them with %s\n",
                     ShownPath(request.image).text(), which, choosing.one, choosing.all);
            break;
        }
        case Kind::sectorMissing:
            text.say(program, "disk %d: %s does not fit: track %d sector %d is missing\n", problem.disk,
                     rowName(layout, problem.row), problem.track, problem.sector);
            break;
        case Kind::sectorShort:
            text.say(program, "disk %d: %s does not fit: track %d sector %d holds only %d bytes\n", problem.disk,
                     rowName(layout, problem.row), problem.track, problem.sector, problem.bytes);
            break;
        case Kind::outsideDisk:
            text.say(program, "disk %d's %s lies outside disk %d: track %d sector %d is not in the disk's bytes\n",
                     problem.disk, rowName(layout, problem.row), problem.disk, problem.track, problem.sector);
            break;
        case Kind::outputIsInput:
            text.say(program, "cannot write %s: it is one of the files being put\n", shownPath.text());
            break;
        case Kind::outputIsImage:
            text.say(program, "cannot write %s: it is the image being read (leave out -o to replace the image)\n",
                     shownPath.text());
            break;
        case Kind::unmakesDiskA:
            text.say(program, "the new %s would change disk %d's boot sector so that it is no longer disk A\n",
                     rowName(layout, problem.row), problem.disk);
            break;
        case Kind::readBackShort:
            text.say(program, "%s would not read back %s as given: disk %d reads only %d of %d bytes\n",
                     shownPath.text(), rowName(layout, problem.row), problem.disk, problem.bytes, layout.file(problem.row).size);
            break;
        case Kind::readBackDiffers:
            text.say(program, "%s would not read back %s as given: disk %d differs at byte %d\n", shownPath.text(),
                     rowName(layout, problem.row), problem.disk, problem.bytes);
            break;
        case Kind::readBackUnopenable:
            text.say(program, "cannot read back %s: %s\n", shownPath.text(), reason);
            break;
        case Kind::writeFailed:
            formatWriteFailure(text, program, path,
                               describeWriteFailure(problem.failure.error, problem.failure.detail).text,
                               problem.failure.temporary, problem.failure.leftover);
            break;
        case Kind::replaceFailed:
            text.say(program, "%s was not replaced: %s; nothing was written\n", ShownPath(path).text(),
                     describeWriteFailure(problem.failure.error, problem.failure.detail).text);
            if (problem.failure.leftover != 0)
                text.say(program, "cannot remove %s: %s\n", ShownPath(problem.failure.temporary).text(),
                         platform::errorText(problem.failure.leftover));
            break;
    }
    if (problem.leftover != 0)
        text.say(program, "cannot remove %s: %s\n", ShownPath(problem.temporary).text(),
                 platform::errorText(problem.leftover));
}

int putWarnings(const PutOutcome& outcome, const char* image, WarningValue (&warnings)[kMostPutWarnings]) {
    int count = 0;
    if (outcome.moreDisks) warnings[count++] = moreDisksWarning(image);
    for (int at = 0; at < outcome.budgetDiskCount; ++at) warnings[count++] = budgetSpentWarning(outcome.budgetDisks[at]);
    if (outcome.ok() && outcome.directorySyncError != 0) {
        warnings[count] = WarningValue();
        warnings[count].kind = WarningKind::directoryNotFlushed;
        warnings[count].path = outcome.output;
        warnings[count++].error = outcome.directorySyncError;
    }
    return count;
}

}  // namespace d88cut

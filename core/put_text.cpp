/*
 * Turns the outcome a put leaves into words. formatPutReport writes one line per target disk and
 * chosen file, then one summary line for the output. formatPutProblem loads MessageFields from the
 * problem, the request and the layout, and picks the wording by the problem's kind. putWarnings
 * fills the caller's array in a fixed order. Each only reads the PutOutcome and request it is
 * given.
 */
#include "core/put_text.h"

#include <cstdio>

#include "d88/layout.h"
#include "platform/platform.h"

namespace d88cut {

namespace {

using Kind = PutProblem::Kind;

// A negative row, which is a problem's default, reads as "files" instead of indexing the layout.
const char* rowName(const DiskLayout& layout, int row) { return row >= 0 ? layout.file(row).name : "files"; }

}  // namespace

void formatPutReport(TextBuffer& text, const PutOutcome& outcome, bool dryRun) {
    // The files and disks that change: a file that a disk already holds is not written there.
    const DiskLayout& layout = outcome.layout;
    bool changedRow[DiskLayout::kMostFiles] = {};
    ListText disks;
    int changedDisks = 0;
    // A disk counts as changed once any put file differs from what it holds. Example: if MAIN is
    // unchanged in disk 0 but new in disk 1, only disk 1 is listed, and MAIN is still among the
    // files.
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
            // Marks each row written into at least one disk, so the summary names each file once
            // however many disks take it.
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
    // The summary says "disk 3" for one changed disk and "disks 0, 2" for more.
    const char* disksWord = changedDisks == 1 ? "disk" : "disks";
    const ShownPath output(outcome.output);
    const char* dryRunNote = dryRun ? " (dry run: nothing written)" : "";
    // Checked before the other summaries: an output left as it is gets no "wrote" line, dry run or
    // not.
    if (!outcome.writes) {
        text.add("%s unchanged: every file holds these bytes already%s\n", output.text(), dryRunNote);
        return;
    }
    // writes can be true with no disk changed, for example an output that is another file: it
    // still gets a whole copy of the image.
    if (changedDisks == 0)
        text.add("%s %s: a copy of the image, every file unchanged%s\n", dryRun ? "would write" : "wrote",
                            output.text(), dryRunNote);
    else
        text.add("%s %s: %s into %s %s%s\n", dryRun ? "would write" : "wrote", output.text(), files.text(),
                            disksWord, disks.text(), dryRunNote);
}

namespace {

// "MAIN differs between disks 0 and 1, ED between disks 0 and 2": which files differ where.
void differingFiles(const PutOutcome& outcome, char (&which)[1024]) {
    const DiskLayout& layout = outcome.layout;
    // Counts the bytes snprintf wanted, not the ones it stored. After a truncation used reaches
    // the buffer's size, and the break below stops before which + used is used again.
    std::size_t used = 0;
    for (int row = 0; row < layout.fileCount(); ++row) {
        if (outcome.differingCount[row] == 0) continue;
        ListText disks;
        for (int at = 0; at < outcome.differingCount[row]; ++at) disks.add(outcome.differing[row][at]);
        // Only the first entry gets " differs" and no leading comma; later entries are joined with
        // ", ".
        used += static_cast<std::size_t>(std::snprintf(which + used, sizeof which - used, "%s%s%s between disks %s",
                                                       used == 0 ? "" : ", ", rowName(layout, row),
                                                       used == 0 ? " differs" : "", disks.text()));
        if (used >= sizeof which) break;
    }
}

}  // namespace

void formatPutProblem(TextBuffer& text, const char* program, const PutRequest& request, const PutOutcome& outcome,
                      const ChoiceWords& choosing) {
    const PutProblem& problem = outcome.problem;
    const DiskLayout& layout = outcome.layout;
    // The kind's table row holds the words template that sayWords fills from fields.
    const ErrorRow& row = errorRow(problem.kind);
    TableList names;
    MessageFields fields;
    // path and image are set only when given, so a null never overwrites what MessageFields holds
    // by default.
    if (problem.path != nullptr) fields.path = problem.path;
    if (request.image != nullptr) fields.image = request.image;
    fields.directory = problem.directory;
    fields.files = tableNames(names, layout, ", ");
    fields.reason = platform::errorText(problem.error);
    fields.disk = problem.disk;
    fields.track = problem.track;
    fields.sector = problem.sector;
    fields.bytes = problem.bytes;
    fields.size = problem.size;
    // The file's name and layout size are read only for a real row, since the layout is indexed by
    // it.
    if (problem.row >= 0) {
        fields.file = rowName(layout, problem.row);
        fields.total = layout.file(problem.row).size;
    }
    fields.one = choosing.one;
    fields.all = choosing.all;
    char which[1024] = {};
    switch (problem.kind) {
        case Kind::diskNotChosen:
            // The choice words itself: no such disk, not disk A, or its boot sector unread.
            formatDiskChoice(text, program, request.image, problem.disk, problem.choice);
            break;
        case Kind::disksDiffer:
            differingFiles(outcome, which);
            fields.detail = which;
            text.sayWords(program, false, row.words, fields);
            break;
        // formatWriteFailure also says the failure's own leftover temporary file, so no second
        // call is needed here.
        case Kind::writeFailed:
            formatWriteFailure(text, program, fields.path,
                               describeWriteFailure(problem.failure.error, problem.failure.detail).text,
                               problem.failure.temporary, problem.failure.leftover);
            break;
        case Kind::replaceFailed: {
            const ReasonText reason = describeWriteFailure(problem.failure.error, problem.failure.detail);
            fields.reason = reason.text;
            text.sayWords(program, false, row.words, fields);
            // The replace refusal is one line, plus a second line only when the failure's
            // temporary file stayed behind.
            if (problem.failure.leftover != 0)
                formatLeftover(text, program, problem.failure.temporary, problem.failure.leftover);
            break;
        }
        default:
            // Kinds whose words the caller gives (a report that failed) say nothing here.
            if (row.words[0] != '\0') text.sayWords(program, false, row.words, fields);
            break;
    }
    // The problem's own leftover is separate from the failure's, so a refusal can report both
    // files.
    if (problem.leftover != 0) formatLeftover(text, program, problem.temporary, problem.leftover);
}

int putWarnings(const PutOutcome& outcome, const char* image, WarningValue (&warnings)[kMostPutWarnings]) {
    int count = 0;
    // The count stays within kMostPutWarnings: at most one for extra disks, at most kMaxDisks
    // budget disks, and one for the flush.
    if (outcome.moreDisks) warnings[count++] = moreDisksWarning(image);
    for (int at = 0; at < outcome.budgetDiskCount; ++at) warnings[count++] = budgetSpentWarning(outcome.budgetDisks[at]);
    // The flush warning applies only to a put that succeeded; it comes last, matching the order
    // the header promises.
    if (outcome.ok() && outcome.directorySyncError != 0) {
        warnings[count] = WarningValue();
        warnings[count].kind = WarningKind::directoryNotFlushed;
        warnings[count].path = outcome.output;
        warnings[count++].error = outcome.directorySyncError;
    }
    return count;
}

}  // namespace d88cut

/*
 * Writes one JSON object on standard output that describes a d88put run: the request, each target
 * disk with what happens to each file being put, whether anything changed or was written, the
 * warnings and, on failure, an error object. printPutJson writes the fields in a fixed order, and
 * the helpers add theirs in turn. Each helper's output begins with ", ", so each must come after a
 * field that is already open in the object. The same PutOutcome feeds every part, so the layout
 * rows, the putting flags and the per-target unchanged flags must agree.
 */
#include "tool/put_json.h"

#include "d88/layout.h"
#include "platform/platform.h"
#include "tool/json.h"
#include "tool/console.h"
#include "core/put_text.h"

namespace d88cut {

namespace {

using Kind = PutProblem::Kind;

// Passed to formatPutProblem so that the embedded message names the program just as the text
// output does.
constexpr char kProgram[] = "d88put";

void printWarnings(Console& console, const PutRequest& request, const PutOutcome& outcome) {
    console.printOutput(", \"warnings\": [");
    WarningValue warnings[kMostPutWarnings];
    const int count = putWarnings(outcome, request.image, warnings);
    // The first flag tells printJsonWarning to leave out the separating comma before the first
    // element.
    for (int at = 0; at < count; ++at) printJsonWarning(console, warnings[at], at == 0);
    console.printOutput("]");
}

// Each target disk and what the put does to each of its files.
void printDisks(Console& console, const PutOutcome& outcome) {
    console.printOutput(", \"disks\": [");
    for (int target = 0; target < outcome.targetCount; ++target) {
        // "index" is the disk's number in the image, taken from targetDisks, and not the loop's
        // position among the targets.
        console.printOutput("%s{\"index\": %d, \"files\": [", target == 0 ? "" : ", ", outcome.targetDisks[target]);
        bool first = true;
        for (int row = 0; row < outcome.layout.fileCount(); ++row) {
            if (!outcome.putting[row]) continue;
            const LayoutFile& entry = outcome.layout.file(row);
            // Each disk lists every file being put: unchanged[target][row] decides "unchanged" or
            // "written", and sectors is the file's size divided by the sector length.
            console.printOutput("%s{\"name\": \"%s\", \"outcome\": \"%s\", \"track\": %d, \"sector\": %d, \"sectors\": %d}",
                        first ? "" : ", ", entry.name, outcome.unchanged[target][row] ? "unchanged" : "written",
                        entry.track, entry.sector, entry.size / d88::kSectorLength);
            first = false;
        }
        console.printOutput("]}");
    }
    console.printOutput("]");
}

void printProblem(Console& console, const PutRequest& request, const PutOutcome& outcome) {
    const PutProblem& problem = outcome.problem;
    console.printOutput(", \"error\": {\"kind\": \"%s\"", errorName(problem.kind));
    // A negative disk or row means the problem concerns no single disk or file, so that key is
    // left out.
    if (problem.disk >= 0) console.printOutput(", \"disk\": %d", problem.disk);
    if (problem.row >= 0) console.printOutput(", \"file\": \"%s\"", outcome.layout.file(problem.row).name);
    switch (problem.kind) {
        case Kind::sectorMissing:
        case Kind::sectorShort:
        case Kind::outsideDisk:
            // Only these three kinds carry a meaningful track and sector.
            console.printOutput(", \"track\": %d, \"sector\": %d", problem.track, problem.sector);
            break;
        default:
            break;
    }
    if (problem.path != nullptr) {
        console.printOutput(", ");
        printJsonPath(console, "path", problem.path);
    }
    // The human-readable message is formatted into this stack buffer and then embedded as one JSON
    // string, so both forms say the same thing.
    char buffer[64 * 1024];
    TextBuffer text(buffer, sizeof buffer);
    formatPutProblem(text, kProgram, request, outcome);
    console.printOutput(", \"message\": ");
    printJsonString(console, text.words());
    console.printOutput("}");
}

}  // namespace

void printPutJson(Console& console, const PutRequest& request, const PutOutcome& outcome) {
    console.printOutput("{\"schema\": %d, \"program\": \"d88put\", ", kJsonSchema);
    printJsonPath(console, "image", request.image);
    console.printOutput(", ");
    if (outcome.output != nullptr)
        printJsonPath(console, "output", outcome.output);
    else
        console.printOutput("\"output\": null");
    console.printOutput(", \"dryRun\": %s, \"disk\": ", request.dryRun ? "true" : "false");
    // A non-negative disk is printed as a number, kAllDisksA as "all", and any other negative
    // value as null, meaning that no disk was asked for.
    if (request.disk >= 0)
        console.printOutput("%d", request.disk);
    else
        console.printOutput(request.disk == PutRequest::kAllDisksA ? "\"all\"" : "null");
    console.printOutput(", \"files\": [");
    bool first = true;
    for (int row = 0; row < outcome.layout.fileCount(); ++row) {
        if (!outcome.putting[row]) continue;
        console.printOutput("%s\"%s\"", first ? "" : ", ", outcome.layout.file(row).name);
        first = false;
    }
    console.printOutput("]");
    printDisks(console, outcome);
    const bool ok = outcome.ok();
    console.printOutput(", \"changes\": %s, \"written\": %s", outcome.anyChange() ? "true" : "false",
                ok && outcome.writes && !request.dryRun ? "true" : "false");
    printWarnings(console, request, outcome);
    // The error object appears only on failure, so a successful document has no "error" key.
    if (!ok) printProblem(console, request, outcome);
    console.printOutput("}\n");
}

}  // namespace d88cut

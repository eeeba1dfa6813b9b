#include "tool/put_json.h"

#include "d88/layout.h"
#include "platform/platform.h"
#include "tool/json.h"
#include "tool/messages.h"
#include "core/put_text.h"

namespace d88cut {

namespace {

using Kind = PutProblem::Kind;

constexpr char kProgram[] = "d88put";

void printWarning(const char* kind, int disk, const TextBuffer& text, bool& first) {
    printOutput("%s{\"kind\": \"%s\"", first ? "" : ", ", kind);
    first = false;
    if (disk >= 0) printOutput(", \"disk\": %d", disk);
    printOutput(", \"message\": ");
    printJsonString(text.words());
    printOutput("}");
}

void printWarnings(const PutRequest& request, const PutOutcome& outcome) {
    printOutput(", \"warnings\": [");
    bool first = true;
    char buffer[8 * 1024];
    if (outcome.moreDisks) {
        TextBuffer text(buffer, sizeof buffer);
        formatMoreDisksWarning(text, kProgram, request.image);
        printWarning("moreDisks", -1, text, first);
    }
    for (int at = 0; at < outcome.budgetDiskCount; ++at) {
        TextBuffer text(buffer, sizeof buffer);
        formatRecordBudgetWarning(text, kProgram, outcome.budgetDisks[at]);
        printWarning("budgetSpent", outcome.budgetDisks[at], text, first);
    }
    if (outcome.ok() && outcome.directorySyncError != 0) {
        TextBuffer text(buffer, sizeof buffer);
        formatDirectoryNotFlushed(text, kProgram, outcome.output, outcome.directorySyncError);
        printWarning("directoryNotFlushed", -1, text, first);
    }
    printOutput("]");
}

// Each target disk and what the put does to each of its files.
void printDisks(const PutOutcome& outcome) {
    printOutput(", \"disks\": [");
    for (int target = 0; target < outcome.targetCount; ++target) {
        printOutput("%s{\"index\": %d, \"files\": [", target == 0 ? "" : ", ", outcome.targetDisks[target]);
        bool first = true;
        for (int row = 0; row < outcome.layout.fileCount(); ++row) {
            if (!outcome.putting[row]) continue;
            const LayoutFile& entry = outcome.layout.file(row);
            printOutput("%s{\"name\": \"%s\", \"outcome\": \"%s\", \"track\": %d, \"sector\": %d, \"sectors\": %d}",
                        first ? "" : ", ", entry.name, outcome.unchanged[target][row] ? "unchanged" : "written",
                        entry.track, entry.sector, entry.size / d88::kSectorLength);
            first = false;
        }
        printOutput("]}");
    }
    printOutput("]");
}

void printProblem(const PutRequest& request, const PutOutcome& outcome) {
    const PutProblem& problem = outcome.problem;
    printOutput(", \"error\": {\"kind\": \"%s\"", putProblemKind(problem.kind));
    if (problem.disk >= 0) printOutput(", \"disk\": %d", problem.disk);
    if (problem.row >= 0) printOutput(", \"file\": \"%s\"", outcome.layout.file(problem.row).name);
    switch (problem.kind) {
        case Kind::sectorMissing:
        case Kind::sectorShort:
        case Kind::outsideDisk:
            printOutput(", \"track\": %d, \"sector\": %d", problem.track, problem.sector);
            break;
        default:
            break;
    }
    if (problem.path != nullptr) {
        printOutput(", ");
        printJsonPath("path", problem.path);
    }
    char buffer[64 * 1024];
    TextBuffer text(buffer, sizeof buffer);
    formatPutProblem(text, kProgram, request, outcome);
    printOutput(", \"message\": ");
    printJsonString(text.words());
    printOutput("}");
}

}  // namespace

void printPutJson(const PutRequest& request, const PutOutcome& outcome) {
    printOutput("{\"schema\": %d, \"program\": \"d88put\", ", kJsonSchema);
    printJsonPath("image", request.image);
    printOutput(", ");
    if (outcome.output != nullptr)
        printJsonPath("output", outcome.output);
    else
        printOutput("\"output\": null");
    printOutput(", \"dryRun\": %s, \"disk\": ", request.dryRun ? "true" : "false");
    if (request.disk >= 0)
        printOutput("%d", request.disk);
    else
        printOutput(request.disk == PutRequest::kAllDisksA ? "\"all\"" : "null");
    printOutput(", \"files\": [");
    bool first = true;
    for (int row = 0; row < outcome.layout.fileCount(); ++row) {
        if (!outcome.putting[row]) continue;
        printOutput("%s\"%s\"", first ? "" : ", ", outcome.layout.file(row).name);
        first = false;
    }
    printOutput("]");
    printDisks(outcome);
    const bool ok = outcome.ok();
    printOutput(", \"changes\": %s, \"written\": %s", outcome.anyChange() ? "true" : "false",
                ok && outcome.writes && !request.dryRun ? "true" : "false");
    printWarnings(request, outcome);
    if (!ok) printProblem(request, outcome);
    printOutput("}\n");
}

}  // namespace d88cut

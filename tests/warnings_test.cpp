// Each kind of warning, from one value, as its text line and as its JSON object: the two
// renderers of the one table, case by case; and the kinds the JSON Schemas name, all from the
// tables of warnings and errors.
#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <set>
#include <string>

#include <d88cut/kinds.h>
#include "core/text.h"
#include "core/warnings.h"
#include "tests/in_process.h"
#include "tool/json.h"

namespace {

using d88cut::WarningValue;
using d88cut::WarningKind;

// Sets only kind, disk and file; the cases then add the fields a kind's wording needs, such as
// track and sector for missing.
WarningValue of(WarningKind kind, int disk, const char* file) {
    WarningValue warning;
    warning.kind = kind;
    warning.disk = disk;
    warning.file = file;
    return warning;
}

// One expectation per warning value: the text line printWarning writes to standard error, and the
// JSON object printJsonWarning writes to standard output.
struct WarningCase {
    const char* name;
    WarningValue warning;
    std::string line;
    std::string json;
};

std::vector<WarningCase> cases() {
    WarningValue notFlushed;
    notFlushed.kind = WarningKind::directoryNotFlushed;
    // The escape byte in the path comes out as \x1B in both renderings, and EIO as its reason text
    // "Input/output error".
    notFlushed.path = "out\x1b.d88";
    notFlushed.error = EIO;
    WarningValue missing = of(WarningKind::missing, 0, "MAIN");
    missing.track = 24;
    missing.sector = 2;
    WarningValue incomplete = of(WarningKind::incomplete, 2, "ED");
    incomplete.bytesRead = 1024;
    incomplete.size = 16128;
    WarningValue replaces = of(WarningKind::replaces, 3, "SUB");
    replaces.replacedDisk = 1;
    WarningValue unreadable = of(WarningKind::kept, 0, "OP");
    // Setting error on a kept warning selects its variant wording, "cannot be read (Permission
    // denied)", in place of "differs".
    unreadable.error = EACCES;
    return {
        {"more_disks", d88cut::moreDisksWarning("big.d88"),
         "d88put: warning: big.d88 holds more than 64 disks; only the first 64 are read\n",
         R"({"kind": "moreDisks", "message": "big.d88 holds more than 64 disks; only the first 64 are read"})"},
        {"budget_spent", d88cut::budgetSpentWarning(5),
         "d88put: warning: disk 5: its tracks lead further than a real disk's and the image's budget for reading "
         "them is spent; sectors further on count as missing\n",
         R"({"kind": "budgetSpent", "disk": 5, "message": "disk 5: its tracks lead further than a real disk's and )"
         R"(the image's budget for reading them is spent; sectors further on count as missing"})"},
        {"directory_not_flushed", notFlushed,
         "d88put: warning: out\\x1B.d88 was replaced, but its directory could not be flushed to the disk: "
         "Input/output error\n",
         R"({"kind": "directoryNotFlushed", "message": "out\\x1B.d88 was replaced, but its directory could not be )"
         R"(flushed to the disk: Input/output error"})"},
        {"missing", missing, "d88put: warning: MAIN is missing: track 24 sector 2 cannot be read\n",
         R"({"kind": "missing", "disk": 0, "file": "MAIN", "message": "MAIN is missing: track 24 sector 2 cannot be read"})"},
        {"incomplete", incomplete, "d88put: warning: ED is incomplete: 1024 of 16128 bytes read\n",
         R"({"kind": "incomplete", "disk": 2, "file": "ED", "message": "ED is incomplete: 1024 of 16128 bytes read"})"},
        {"replaces", replaces, "d88put: warning: disk 3 is disk A too: its SUB replaces the one cut from disk 1\n",
         R"({"kind": "replaces", "disk": 3, "file": "SUB", "message": "disk 3 is disk A too: its SUB replaces the one cut from disk 1"})"},
        {"kept", of(WarningKind::kept, 4, "OP"), "d88put: warning: OP exists and differs from disk 4's; kept\n",
         R"({"kind": "kept", "disk": 4, "file": "OP", "message": "OP exists and differs from disk 4's; kept"})"},
        {"kept_unreadable", unreadable, "d88put: warning: OP exists and cannot be read (Permission denied); kept\n",
         R"({"kind": "kept", "disk": 0, "file": "OP", "message": "OP exists and cannot be read (Permission denied); kept"})"},
    };
}

// Each case gets a fresh RecordingConsole, so its error and output hold only that case's two
// renderings.
TEST(Warnings, EachKindAsTextAndAsJson) {
    std::set<WarningKind> rendered;
    for (const WarningCase& tested : cases()) {
        d88test::RecordingConsole console;
        d88cut::printWarning(console, "d88put", tested.warning);
        // true marks the object as first in its list, so no ", " precedes it.
        d88cut::printJsonWarning(console, tested.warning, true);
        // The JSON goes through the console's output buffer and may not be recorded until it is
        // flushed.
        console.flushStandardOutput();
        EXPECT_EQ(console.error, tested.line) << tested.name;
        EXPECT_EQ(console.output, tested.json) << tested.name;
        // kept is tested twice, so the set counts distinct kinds. The size check then needs at
        // least one case for each row of kWarnings.
        rendered.insert(tested.warning.kind);
    }
    // A kind added to the table gets its case here.
    EXPECT_EQ(rendered.size(), std::size(d88cut::kWarnings));
}

// In a list, each object after the first follows ", ".
TEST(Warnings, JsonListSeparatesObjects) {
    d88test::RecordingConsole console;
    d88cut::printJsonWarning(console, d88cut::budgetSpentWarning(1), true);
    // false makes this object follow ", ". The search expects it right after the first object's
    // message, which ends in "missing".
    d88cut::printJsonWarning(console, d88cut::budgetSpentWarning(2), false);
    console.flushStandardOutput();
    EXPECT_EQ(console.output.rfind("{\"kind\": \"budgetSpent\", \"disk\": 1, ", 0), 0u) << console.output;
    EXPECT_NE(console.output.find("missing\"}, {\"kind\": \"budgetSpent\", \"disk\": 2, "), std::string::npos)
        << console.output;
}

// Every kind a schema allows is a row of the tables, and every warning is one a schema allows.
TEST(Kinds, SchemasNameTheTablesKinds) {
    std::set<std::string> known;
    for (const auto& row : d88cut::kWarnings) known.insert(row.name);
    for (const auto& row : d88cut::kErrors) known.insert(row.name);
    std::set<std::string> named;
    // The first pattern captures the bracketed list after "kind": {"enum": [; the second picks
    // each letter-only quoted name within that list.
    const std::regex enumeration(R"re("kind": \{"enum": \[([^\]]*)\])re");
    const std::regex quoted(R"re("([A-Za-z]+)")re");
    for (const char* program : {"d88cut", "d88put", "d88info"}) {
        const d88test::Bytes bytes =
            d88test::readFile(std::string(D88CUT_SOURCE_DIR) + "/schema/" + program + ".schema.json");
        const std::string schema(bytes.begin(), bytes.end());
        for (std::sregex_iterator list(schema.begin(), schema.end(), enumeration), end; list != end; ++list) {
            const std::string names = (*list)[1];
            for (std::sregex_iterator name(names.begin(), names.end(), quoted); name != end; ++name) {
                // Any name a schema lists must be a row of either table. The check below requires
                // only warnings, not errors, to be named by some schema.
                EXPECT_EQ(known.count((*name)[1]), 1u) << program << " names " << (*name)[1];
                named.insert((*name)[1]);
            }
        }
    }
    for (const auto& row : d88cut::kWarnings) EXPECT_EQ(named.count(row.name), 1u) << row.name;
}

}  // namespace

namespace {

// Each row's words, and its variant, said with every field given: a field the row names that
// no value stands for would show as {field}.
template <typename Row>
void expectEveryFieldKnown(const Row& row) {
    d88cut::MessageFields fields;
    fields.path = "a.d88";
    fields.other = "b";
    fields.image = "c.d88";
    fields.directory = "dir";
    fields.file = "MAIN";
    fields.files = "OP, MAIN";
    fields.reason = "No space left on device";
    fields.detail = "detail";
    fields.one = "-d N";
    fields.all = "-d all";
    // Both the main wording and the variant are rendered, and a row without a variant is skipped.
    for (const char* words : {row.words, row.variant}) {
        if (words == nullptr) continue;
        char buffer[4096];
        d88cut::TextBuffer text(buffer, sizeof buffer);
        text.sayWords("d88put", false, words, fields);
        EXPECT_EQ(std::string(text.text()).find('{'), std::string::npos) << row.name << ": " << text.text();
        // words() must be the rendered line without its 8-byte "d88put: " prefix and its final
        // newline.
        EXPECT_EQ(text.words(), std::string(text.text()).substr(8, text.length() - 9)) << row.name;
    }
}

TEST(Kinds, EveryWordingNamesOnlyFieldsAValueCarries) {
    // The same check runs over every row of both tables, through one template instantiated for
    // each row type.
    for (const d88cut::ErrorRow& row : d88cut::kErrors) expectEveryFieldKnown(row);
    for (const d88cut::WarningRow& row : d88cut::kWarnings) expectEveryFieldKnown(row);
}

}  // namespace

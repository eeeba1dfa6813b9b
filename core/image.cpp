// The library's public face: each call runs the reader, the examiner, the cutter or the putter
// on the image's state and copies what they answer into values the caller owns, worded by the
// same formatters the programs print with.
#include <d88cut/image.h>

#include <cstring>

#include "core/cut.h"
#include "core/disk_a.h"
#include "core/info.h"
#include "core/put.h"
#include "core/put_text.h"
#include "core/text.h"
#include "core/warnings.h"
#include "d88/d88_image.h"

namespace d88cut {

namespace {

// Room for any message of the library: a few paths of kLongestPath bytes, each shown with its
// control bytes escaped, and the words around them.
constexpr std::size_t kMessageRoom = 64 * 1024;

// A message as its formatter words it, without the newline that ends it.
template <typename Format>
std::string wordsOf(Format format) {
    // The formatter writes into a TextBuffer over a 64 KiB heap buffer, and the text it leaves
    // becomes the string; only one trailing newline is dropped, so a message of several lines
    // keeps its inner newlines.
    std::vector<char> buffer(kMessageRoom);
    TextBuffer text(buffer.data(), buffer.size());
    format(text);
    std::string words = text.text();
    if (!words.empty() && words.back() == '\n') words.pop_back();
    return words;
}

// Zero becomes an empty error_code, which tests false, so a refusal with no system reason carries
// no cause. Any other value goes into systemCategory, whose default condition lets a positive
// errno compare equal to std::errc values.
std::error_code causeOf(int error) {
    if (error == 0) return {};
    return {error, systemCategory()};
}

// Fills only the fields every error has; callers set disk, file, track, sector and leftover
// afterwards where they apply.
Error errorOf(ErrorKind kind, int cause, const std::string& path, std::string message) {
    Error error;
    error.kind = kind;
    error.cause = causeOf(cause);
    error.path = path;
    error.message = std::move(message);
    return error;
}

// Worded with no program name (the null argument), as the other messages of this file are.
Error readFailure(const std::string& path, int cause) {
    return errorOf(ErrorKind::readFailed, cause, path,
                   wordsOf([&](TextBuffer& text) { formatCannotRead(text, nullptr, path.c_str(), cause); }));
}

// The file name is copied only when the warning names one, so a warning about a disk or the image
// keeps an empty file string.
Warning warningOf(const WarningValue& value) {
    Warning warning;
    warning.kind = value.kind;
    warning.disk = value.disk;
    if (value.file != nullptr) warning.file = value.file;
    std::vector<char> buffer(kMessageRoom);
    TextBuffer text(buffer.data(), buffer.size());
    formatWarning(text, nullptr, value);
    warning.message = text.words();
    return warning;
}

// Only listed() IDs are copied, at most kListedIds, four bytes each from the flat array. For
// example, a track whose walk gave 70 IDs yields 64 arrays, while its count still says 70; one
// with 9 yields 9.
std::vector<std::array<unsigned char, 4>> idsOf(const TrackIds& list) {
    std::vector<std::array<unsigned char, 4>> ids(static_cast<std::size_t>(list.listed()));
    for (std::size_t at = 0; at < ids.size(); ++at) std::memcpy(ids[at].data(), list.ids + 4 * at, 4);
    return ids;
}

// Copies the examiner's facts into owned values. Parts that exist only for a disk A (files,
// mapFiles) are left empty otherwise. The map has mapRows rows, which is 0 unless the map was
// asked for. Tracks has one entry per listed track, and there is a warning when the record budget
// ran out.
DiskInfo infoOf(const DiskFacts& facts) {
    DiskInfo info;
    info.index = facts.index;
    info.offset = facts.offset;
    info.size = facts.size;
    info.media = facts.media;
    // An unknown media byte leaves mediaName empty.
    if (const char* name = mediaName(facts.media); name != nullptr) info.mediaName = name;
    info.label = facts.label;
    info.writeProtected = facts.writeProtected;
    info.readableTracks = facts.readableTracks;
    info.highestReadable = facts.highestReadable;
    info.truncated = facts.truncated;
    info.present = facts.present;
    info.diskA = facts.diskA;
    if (!facts.diskA) info.whyNotDiskA = facts.whyNotDiskA.text;
    // The diskA test in the condition gives a disk that is not disk A no files at all.
    for (int row = 0; facts.diskA && row < facts.layout.fileCount(); ++row) {
        const LayoutFile& entry = facts.layout.file(row);
        FileInfo& file = info.files.emplace_back();
        file.name = entry.name;
        file.track = entry.track;
        file.sector = entry.sector;
        file.size = entry.size;
        file.bytesRead = facts.fileBytes[row];
        // The state follows from bytesRead against the file's size: whole, incomplete or missing.
        file.state = fileStateOf(file.bytesRead, entry.size);
        file.crc32 = facts.fileCrc32[row];
        file.sha1 = facts.fileSha1[row];
    }
    info.contentSha1 = facts.contentSha1;
    info.map.assign(facts.map, facts.map + facts.mapRows);
    if (facts.diskA) info.mapFiles.assign(facts.mapFiles, facts.mapFiles + facts.mapRows);
    for (int at = 0; at < facts.trackLists; ++at)
        info.tracks.push_back({facts.tracks[at].track, facts.tracks[at].count, idsOf(facts.tracks[at])});
    if (facts.recordBudgetSpent) info.warnings.push_back(warningOf(budgetSpentWarning(facts.index)));
    return info;
}

}  // namespace

// Only a read failure of the image or a file whose outcome is failed counts; warnings never make a
// report fail.
bool CutReport::anyFailed() const {
    if (readFailure) return true;
    for (const DiskCutReport& disk : disks)
        for (const CutFileReport& file : disk.files)
            if (file.outcome == CutOutcome::failed) return true;
    return false;
}

// Kept behind a unique_ptr, so an Image moves without moving the reader or the copied bytes.
struct Image::State {
    std::string name;
    bool inMemory = false;
    std::vector<unsigned char> bytes;  // an image given as bytes: the reader reads this copy
    // The open image, opened again when a put replaces its file.
    d88::D88Image reader;
    // Why the image can no longer be read: its file was replaced and what took its name could
    // not be opened.
    std::optional<Error> lost;

    // The file as it was opened: every call reads that file still, never a mix of two.
    platform::FileVersion version;
    // Stays false for a file whose version could not be tied to the open file; beginReading then
    // refuses every call with imageChanged.
    bool versionKnown = false;

    // Each call reads as the programs' run would, whatever earlier calls read, and of the file
    // that was opened.
    std::optional<Error> beginReading() {
        // The budgets are renewed before the in-memory test, so an image given as bytes also
        // starts each call with full budgets.
        if (lost) return lost;
        reader.renewBudgets();
        if (inMemory) return std::nullopt;
        platform::FileVersion now;
        // A failing versionOf counts as a change, just as a differing version does.
        if (versionKnown && platform::systemFileSystem().versionOf(name.c_str(), now) == 0 && now == version)
            return std::nullopt;
        // Cause 0: the change is not a system error, so the error carries no cause.
        return errorOf(ErrorKind::imageChanged, 0, name, wordsOf([&](TextBuffer& text) {
                           MessageFields fields;
                           fields.path = name.c_str();
                           text.sayWords(nullptr, false, errorRow(ErrorKind::imageChanged).variant, fields);
                       }));
    }
    // Opens what stands under the image's name and notes which file that is; false, with lost
    // saying why, when it cannot be read.
    bool openFile() {
        if (!reader.open(name.c_str(), true)) {
            const int cause = reader.openError();
            lost = errorOf(ErrorKind::imageUnopenable, cause, name, wordsOf([&](TextBuffer& text) {
                               formatCannotOpen(text, nullptr, name.c_str(), cause);
                           }));
            return false;
        }
        // A read error found while opening makes the image lost, even though the open itself
        // succeeded.
        if (reader.readError() != 0) {
            lost = readFailure(name, reader.readError());
            return false;
        }
        // A name that already stands for another file than the one open has no version: every
        // later call then says that the image changed.
        versionKnown = platform::systemFileSystem().versionOf(name.c_str(), version) == 0 &&
                       version.identity == reader.fileIdentity();
        // A successful reopen after a put clears a loss an earlier put left.
        lost.reset();
        return true;
    }

    // Why disk cannot be cut or put into, or nothing for a disk A.
    std::optional<Error> refuseDisk(int disk, const DiskLayout& layout) {
        // chooseDiskA decides. A read error becomes a readFailed error about the image, not a
        // refusal of the disk; every other kind that is not disk A is worded by formatDiskChoice.
        const DiskChoice choice = chooseDiskA(reader, disk, layout);
        if (choice.kind == DiskChoice::Kind::diskA) return std::nullopt;
        if (choice.kind == DiskChoice::Kind::readError) return readFailure(name, choice.readError);
        // The disk is what it concerns, as a put's refusal of it says.
        Error error = errorOf(ErrorKind::diskNotChosen, 0, "", wordsOf([&](TextBuffer& text) {
                                  formatDiskChoice(text, nullptr, name.c_str(), disk, choice);
                              }));
        error.disk = disk;
        return error;
    }
    std::optional<Error> noSuchDisk(int disk) {
        // Checks only that the index is in range. For example, with two disks, 0 and 1 pass, while
        // 2 or -1 go to refuseDisk with an empty layout, whose wording says why.
        if (disk >= 0 && disk < reader.diskCount()) return std::nullopt;
        return refuseDisk(disk, DiskLayout());
    }
};

Image::Image(std::unique_ptr<State> opened) : state(std::move(opened)) {}
Image::Image(Image&&) noexcept = default;
Image& Image::operator=(Image&&) noexcept = default;
Image::~Image() = default;

Result<Image> Image::open(const std::string& path) {
    auto opened = std::make_unique<State>();
    opened->name = path;
    // A FIFO or a device is refused, as the programs refuse it: its bytes could not be read twice.
    if (!opened->openFile()) return *opened->lost;
    return Image(std::move(opened));
}

// The bytes are copied into the state, so the caller's span may go away afterwards. No version is
// recorded, but beginReading skips the version test for an image held in memory.
Result<Image> Image::fromBytes(std::span<const unsigned char> bytes, const std::string& name) {
    auto opened = std::make_unique<State>();
    opened->name = name;
    opened->inMemory = true;
    opened->bytes.assign(bytes.begin(), bytes.end());
    opened->reader.openBytes(opened->bytes);
    return Image(std::move(opened));
}

const std::string& Image::name() const { return state->name; }
std::int64_t Image::fileSize() const { return state->reader.fileLength(); }
int Image::diskCount() const { return state->reader.diskCount(); }
bool Image::hasMoreDisks() const { return state->reader.hasMoreDisks(); }

Result<std::string> Image::whyNotD88(const DiskLayout& layout) {
    if (std::optional<Error> lost = state->beginReading()) return *lost;
    const NotD88 why = d88cut::whyNotD88(state->reader, layout);
    // A read error during the test outranks the reason; an empty reason string means the file is a
    // D88 image.
    if (state->reader.readError() != 0) return readFailure(state->name, state->reader.readError());
    return std::string(why.text);
}

Result<DiskInfo> Image::examine(int disk, const ExamineOptions& options) {
    if (std::optional<Error> lost = state->beginReading()) return *lost;
    // Only the range is checked here: examining a disk that is not disk A is allowed and reports
    // why not.
    if (std::optional<Error> refused = state->noSuchDisk(disk)) return *refused;
    InfoOptions asked;
    asked.tracks = options.tracks;
    asked.map = options.map;
    asked.hashes = options.hashes;
    // The examiner holds large buffers (a 65535-byte record buffer and room for 65536 track IDs),
    // so it is allocated on the heap.
    const auto examiner = std::make_unique<Examiner>(options.layout);
    const DiskFacts& facts = examiner->examine(state->reader, disk, asked);
    if (facts.readError != 0) return readFailure(state->name, facts.readError);
    return infoOf(facts);
}

Result<std::vector<CutFile>> Image::cut(int disk, const DiskLayout& layout) {
    if (std::optional<Error> lost = state->beginReading()) return *lost;
    if (std::optional<Error> refused = state->refuseDisk(disk, layout)) return *refused;
    // One buffer holds every file's run, each file at its layout offset.
    std::vector<unsigned char> run(static_cast<std::size_t>(layout.totalBytes()));
    std::vector<CutFile> files;
    for (int row = 0; row < layout.fileCount(); ++row) {
        const LayoutFile& entry = layout.file(row);
        unsigned char* bytes = run.data() + layout.offsetOf(row);
        CutFile& file = files.emplace_back();
        file.name = entry.name;
        file.bytesRead = readCutRun(state->reader, entry, bytes);
        file.state = fileStateOf(file.bytesRead, entry.size);
        // A file whose first sector cannot be read is not written by d88cut either.
        if (file.bytesRead != 0) file.bytes.assign(bytes, bytes + entry.size);
    }
    // A read error anywhere discards every file already read: the call fails as a whole.
    if (state->reader.readError() != 0) return readFailure(state->name, state->reader.readError());
    return files;
}

namespace {

// A path that joinPath cannot fit leaves file.path empty. The failure error is built only for a
// failed outcome, and it names the leftover temporary file only when one was left.
CutFileReport fileReportOf(const FileCut& cut, int disk, const std::string& directory) {
    CutFileReport file;
    file.name = cut.name;
    file.track = cut.track;
    file.sector = cut.sector;
    file.size = cut.size;
    file.bytesRead = cut.bytesRead;
    file.state = cut.read;
    file.outcome = cut.outcome;
    char path[platform::kLongestPath + 1] = {};
    if (platform::joinPath(directory.c_str(), cut.name, path, sizeof path) == 0) file.path = path;
    file.crc32 = cut.crc32;
    file.sha1 = cut.sha1;
    if (cut.outcome == CutOutcome::failed) {
        Error failure = errorOf(ErrorKind::writeFailed, cut.failure.error, cut.path, wordsOf([&](TextBuffer& text) {
                                    formatWriteFailure(text, nullptr, cut.path,
                                                       describeWriteFailure(cut.failure.error, cut.failure.detail).text,
                                                       cut.failure.temporary, cut.failure.leftover);
                                }));
        failure.disk = disk;
        failure.file = cut.name;
        if (cut.failure.leftover != 0) failure.leftover = cut.failure.temporary;
        file.failure = std::move(failure);
    }
    WarningValue warnings[kMostCutWarnings];
    const int count = cutWarnings(cut, disk, warnings);
    for (int at = 0; at < count; ++at) file.warnings.push_back(warningOf(warnings[at]));
    return file;
}

}  // namespace

Result<CutReport> Image::cutTo(const std::string& directory, const CutOptions& options) {
    // The order of refusals is lost or changed image, then unusable directory, then (for one
    // chosen disk) the refused disk.
    if (std::optional<Error> lost = state->beginReading()) return *lost;
    if (const int error = platform::systemFileSystem().checkDirectory(directory.c_str()); error != 0)
        return errorOf(ErrorKind::directoryUnusable, error, directory, wordsOf([&](TextBuffer& text) {
                           formatCannotWriteInto(text, nullptr, directory.c_str(), error);
                       }));
    if (options.disk != CutOptions::kEveryDiskA)
        if (std::optional<Error> refused = state->refuseDisk(options.disk, options.layout)) return *refused;
    CutReport report;
    // The warning about more disks comes before any cut, whatever the cut then does.
    if (state->reader.hasMoreDisks()) report.warnings.push_back(warningOf(moreDisksWarning(state->name.c_str())));
    const auto cutter = std::make_unique<Cutter>(directory.c_str(), options.layout);
    cutter->keepExisting(options.noClobber);
    cutter->digestFiles(options.digests);
    // For example, with three disks, kEveryDiskA walks disks 0 to 2, while disk 1 walks 1 to 1;
    // with no disks, last is -1 and nothing is cut.
    const bool one = options.disk != CutOptions::kEveryDiskA;
    const int first = one ? options.disk : 0;
    const int last = one ? options.disk : state->reader.diskCount() - 1;
    for (int disk = first; disk <= last; ++disk) {
        const DiskCut& cut = cutter->cutDisk(state->reader, disk);
        // When every disk is walked, disks that are not disk A get no entry in the report.
        if (cut.diskA) {
            DiskCutReport& said = report.disks.emplace_back();
            said.disk = disk;
            for (int row = 0; row < cut.files; ++row)
                said.files.push_back(fileReportOf(cut.file[row], disk, directory));
            if (cut.recordBudgetSpent) said.warnings.push_back(warningOf(budgetSpentWarning(disk)));
        }
        // A read error stops the walk, but the report still returns, with the disks already cut
        // and readFailure set, so anyFailed is then true.
        if (cut.readError != 0) {
            report.readFailure = readFailure(state->name, cut.readError);
            break;
        }
    }
    return report;
}

namespace {

// Keeps the report d88put would print, and asks the caller whether to wait on.
class ReportKeeper final : public PutReporter {
public:
    // Holds a reference to the caller's function, which must outlive the keeper; here both belong
    // to one call of put.
    explicit ReportKeeper(const std::function<bool(std::int64_t)>& asked) : waitingAsked(asked) {}
    bool report(const PutOutcome& outcome, bool dryRun) override {
        // Each report replaces the text kept before, and the newline wordsOf dropped is restored
        // unless the text is empty.
        text = wordsOf([&](TextBuffer& buffer) { formatPutReport(buffer, outcome, dryRun); });
        if (!text.empty()) text += '\n';
        return true;
    }
    // With no function given, the put always keeps waiting.
    bool waiting(std::int64_t waited) override { return !waitingAsked || waitingAsked(waited); }
    std::string text;

private:
    const std::function<bool(std::int64_t)>& waitingAsked;
};

// The system's reason for a put's problem, when the system refused.
int causeOfProblem(const PutProblem& problem) {
    // Write and replace failures carry their errno inside failure; every other problem carries it
    // in error.
    if (problem.kind == ErrorKind::writeFailed || problem.kind == ErrorKind::replaceFailed)
        return problem.failure.error;
    return problem.error;
}

Error problemOf(const PutRequest& request, const PutOutcome& outcome, const ChoiceWords& choosing) {
    const PutProblem& problem = outcome.problem;
    Error error = errorOf(problem.kind, causeOfProblem(problem), problem.path != nullptr ? problem.path : "",
                          wordsOf([&](TextBuffer& text) { formatPutProblem(text, nullptr, request, outcome, choosing); }));
    error.disk = problem.disk;
    // A row of -1 means the problem concerns no single file.
    if (problem.row >= 0) error.file = outcome.layout.file(problem.row).name;
    // Only these three kinds concern one sector, so only they carry a track and a sector.
    if (problem.kind == ErrorKind::sectorMissing || problem.kind == ErrorKind::sectorShort ||
        problem.kind == ErrorKind::outsideDisk) {
        error.track = problem.track;
        error.sector = problem.sector;
    }
    if (problem.failure.leftover != 0) error.leftover = problem.failure.temporary;
    // Assigned second, so when both report a leftover the problem's own temporary wins over the
    // failure's.
    if (problem.leftover != 0) error.leftover = problem.temporary;
    return error;
}

PutReport reportOf(const PutOutcome& outcome, const std::string& image, bool dryRun, std::string text) {
    PutReport report;
    // With no separate output, the image's own name is what the put wrote to.
    report.output = outcome.output != nullptr ? outcome.output : image;
    // A dry run is never reported as written, even when the outcome would write.
    report.written = outcome.writes && !dryRun;
    report.dryRun = dryRun;
    report.text = std::move(text);
    WarningValue warnings[kMostPutWarnings];
    const int count = putWarnings(outcome, image.c_str(), warnings);
    for (int at = 0; at < count; ++at) report.warnings.push_back(warningOf(warnings[at]));
    for (int row = 0; row < outcome.layout.fileCount(); ++row) {
        if (!outcome.putting[row]) continue;
        PutFileReport& file = report.files.emplace_back();
        file.name = outcome.layout.file(row).name;
        // Each target disk goes to one of two lists per file. For example, with targets 0 and 2
        // and the file unchanged on 2, disks is {0} and unchanged is {2}.
        for (int target = 0; target < outcome.targetCount; ++target)
            (outcome.unchanged[target][row] ? file.unchanged : file.disks).push_back(outcome.targetDisks[target]);
    }
    return report;
}

// The files named in options, into request; or why they cannot be.
std::optional<Error> takeFiles(const PutOptions& options, PutRequest& request) {
    // The request keeps c_str pointers and spans into options, which stay valid because options
    // outlives the request within put.
    for (const PutFile& file : options.files) {
        const int row = request.layout.rowOf(file.name);
        if (row < 0) {
            Error error = errorOf(ErrorKind::unknownFile, 0, "", wordsOf([&](TextBuffer& text) {
                                      formatUnknownFile(text, nullptr, file.name.c_str(), request.layout);
                                  }));
            error.file = file.name;
            return error;
        }
        // An empty path means the file is read from a path equal to its name.
        const char* path = file.path.empty() ? file.name.c_str() : file.path.c_str();
        // A second mention of the same layout file is refused, and the message cites both paths.
        if (request.chosen[row]) {
            Error error = errorOf(ErrorKind::namedTwice, 0, "", wordsOf([&](TextBuffer& text) {
                                      formatNamedTwice(text, nullptr, file.name.c_str(), request.paths[row], path);
                                  }));
            error.file = file.name;
            return error;
        }
        request.chosen[row] = true;
        request.anyChosen = true;
        request.paths[row] = path;
        if (file.bytes) request.fileBytes[row] = std::span<const unsigned char>(*file.bytes);
    }
    return std::nullopt;
}

}  // namespace

Result<PutReport> Image::put(const PutOptions& options) {
    // Unlike the reading calls, put checks only lost, not whether the file changed since it was
    // opened.
    if (state->lost) return *state->lost;
    PutRequest request;
    request.layout = options.layout;
    if (std::optional<Error> refused = takeFiles(options, request)) return *refused;
    request.image = state->name.c_str();
    if (state->inMemory) request.imageBytes = std::span<const unsigned char>(state->bytes);
    if (!options.output.empty()) request.output = options.output.c_str();
    if (!options.directory.empty()) request.directory = options.directory.c_str();
    request.disk = options.disk;
    request.dryRun = options.dryRun;
    request.waitLimit = options.waitLimit;
    const auto putter = std::make_unique<Putter>();
    ReportKeeper reporter(options.waiting);
    // Where a file open here may not be renamed over (Windows), the put could not replace the
    // image: the reader lets go of it during the put, and reads what stands under its name after.
    const bool replacing = !state->inMemory && request.output == nullptr && !options.dryRun;
    // The reopen's result is not returned by this call: a failure leaves lost set, so every later
    // call reports it, while this put still answers with its own outcome.
    if (replacing) state->reader.open(nullptr);
    const PutOutcome& outcome = putter->put(request, reporter);
    if (replacing) state->openFile();
    ChoiceWords choosing;
    choosing.one = options.chooseOne.c_str();
    choosing.all = options.chooseAll.c_str();
    // A failed outcome becomes one Error; otherwise the report carries the text the keeper kept
    // last.
    if (!outcome.ok()) return problemOf(request, outcome, choosing);
    return reportOf(outcome, state->name, options.dryRun, std::move(reporter.text));
}

}  // namespace d88cut

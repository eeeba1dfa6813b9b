/*
 * Wraps each platform file-system call so a test can make a chosen occurrence of a kind of call
 * fail, or run an action just before it, and otherwise passes the call to the base platform
 * implementation. Every override first calls enter with its kind. enter raises that kind's count,
 * runs the matching hooks, and returns the matching fault's error, which the override returns
 * without reaching the system. Opens and creates record the path of each handle they return, reads
 * use it to log each read, and close forgets it. Close and remove reach the system even when they
 * are made to fail.
 */
#include "tests/faulty_file_system.h"

namespace d88test {

using Call = FaultyFileSystem::Call;
using platform::FileSystem;

// Gives each kind the spelling of its enumerator, for test messages; "?" comes back only for a
// value matching no case.
const char* FaultyFileSystem::nameOf(Call call) {
    switch (call) {
        case Call::open: return "open";
        case Call::read: return "read";
        case Call::write: return "write";
        case Call::sync: return "sync";
        case Call::close: return "close";
        case Call::create: return "create";
        case Call::attributes: return "attributes";
        case Call::rename: return "rename";
        case Call::remove: return "remove";
        case Call::lock: return "lock";
        case Call::look: return "look";
        case Call::kernelCopy: return "kernelCopy";
        case Call::owner: return "owner";
        case Call::extendedAttributes: return "extendedAttributes";
        case Call::landing: return "landing";
    }
    return "?";
}

int FaultyFileSystem::enter(Call call) {
    // Counts start at zero, so the pre-increment numbers the first call of a kind 1, as fail and
    // before expect. The count rises even for a call that then fails. For example, fail(write, 3,
    // e, true) fails the 3rd write because nth == 3, and the 4th because 4 > 3 with onward.
    const int nth = ++counts[static_cast<int>(call)];
    // Hooks for this call and count run in the order they were added, and before any fault is
    // checked, so an action still happens on a call that is then failed.
    for (Hook& hook : hooks)
        if (hook.call == call && hook.nth == nth) hook.action();
    // Faults are checked in the order fail added them, and the first match decides the error; a
    // later fault with the same call and count is never reached.
    for (const Fault& fault : faults)
        if (fault.call == call && (nth == fault.nth || (fault.onward && nth > fault.nth))) return fault.error;
    return 0;
}

int FaultyFileSystem::openForReading(const char* path, bool regularOnly, platform::File& file,
                                     platform::FileIdentity& identity, std::int64_t& length) {
    // A refused open never reaches the system, so file is left as the caller passed it and no path
    // is recorded.
    if (const int error = enter(Call::open)) return error;
    const int error = FileSystem::openForReading(path, regularOnly, file, identity, length);
    // The handle's path is kept so readAt can log reads by name; closeFile erases it.
    if (error == 0) paths[file] = path;
    return error;
}

int FaultyFileSystem::readAt(platform::File file, void* buffer, std::size_t length, std::int64_t offset,
                             std::size_t& got) {
    if (const int error = enter(Call::read)) return error;
    const int error = FileSystem::readAt(file, buffer, length, offset, got);
    // Failed or empty reads are not logged. A handle that was not opened through this object gets
    // an empty path, because std::map::operator[] inserts one.
    if (error == 0 && got > 0) readsMade.push_back({paths[file], offset, got});
    return error;
}

// A failed close still lets the file go, as the system's does.
int FaultyFileSystem::closeFile(platform::File& file) {
    // Closing kNoFile goes straight through without counting, so it never uses up a close number
    // or trips a close fault.
    if (file == platform::kNoFile) return FileSystem::closeFile(file);
    // The path is forgotten before the close, because the handle is gone whether or not the close
    // fails.
    paths.erase(file);
    const int error = enter(Call::close);
    // The system close runs even when a fault was chosen, and the planned error is returned in
    // place of the system's result.
    const int closed = FileSystem::closeFile(file);
    return error != 0 ? error : closed;
}

int FaultyFileSystem::writeAt(platform::File file, const void* data, std::size_t length, std::int64_t offset) {
    if (const int error = enter(Call::write)) return error;
    return FileSystem::writeAt(file, data, length, offset);
}

int FaultyFileSystem::writeAll(platform::File file, const void* data, std::size_t length) {
    if (const int error = enter(Call::write)) return error;
    return FileSystem::writeAll(file, data, length);
}

int FaultyFileSystem::copyFile(platform::File from, platform::File to, std::int64_t length) {
    // copyFile and copyAround each count as a single write, however many bytes they move. Copies
    // inside the kernel are counted apart, under kernelCopy.
    if (const int error = enter(Call::write)) return error;
    return FileSystem::copyFile(from, to, length);
}

int FaultyFileSystem::copyAround(platform::File from, platform::File to, std::int64_t length,
                                 std::span<const platform::Extent> fresh,
                                 std::span<const platform::Extent> readSoon, platform::FreshPatch* patch) {
    if (const int error = enter(Call::write)) return error;
    return FileSystem::copyAround(from, to, length, fresh, readSoon, patch);
}

int FaultyFileSystem::flushFile(platform::File file) {
    // File flushes and directory flushes share one sync count.
    if (const int error = enter(Call::sync)) return error;
    return FileSystem::flushFile(file);
}

int FaultyFileSystem::checkDirectory(const char* path) {
    // checkDirectory, versionOf, createdOwnerIn, targetFactsIn, resolveTarget and checkWritable
    // share the look count, so the nth look can fall in any of them.
    if (const int error = enter(Call::look)) return error;
    return FileSystem::checkDirectory(path);
}

int FaultyFileSystem::versionOf(const char* path, platform::FileVersion& version) {
    if (const int error = enter(Call::look)) return error;
    return FileSystem::versionOf(path, version);
}

int FaultyFileSystem::lockForReplacing(const char* path, platform::Lock& lock, platform::LockWait* wait) {
    if (const int error = enter(Call::lock)) return error;
    return FileSystem::lockForReplacing(path, lock, wait);
}

int FaultyFileSystem::createdOwnerIn(platform::File directory, platform::CreatedOwner& created) {
    if (const int error = enter(Call::look)) return error;
    return FileSystem::createdOwnerIn(directory, created);
}

int FaultyFileSystem::targetFactsIn(platform::File directory, const char* name, platform::TargetFacts& facts,
                                    bool& link) {
    if (const int error = enter(Call::look)) return error;
    return FileSystem::targetFactsIn(directory, name, facts, link);
}

int FaultyFileSystem::resolveTarget(const char* name, char* out, std::size_t outLength,
                                    platform::TargetFacts& facts) {
    if (const int error = enter(Call::look)) return error;
    return FileSystem::resolveTarget(name, out, outLength, facts);
}

int FaultyFileSystem::checkWritable(const char* target, const platform::TargetFacts& facts) {
    if (const int error = enter(Call::look)) return error;
    return FileSystem::checkWritable(target, facts);
}

int FaultyFileSystem::openDirectoryOf(const char* target, platform::File& directory) {
    // Directory opens share the open count with openForReading, but their handles are not recorded
    // in paths.
    if (const int error = enter(Call::open)) return error;
    return FileSystem::openDirectoryOf(target, directory);
}

int FaultyFileSystem::openDirectory(const char* path, platform::File& directory) {
    if (const int error = enter(Call::open)) return error;
    return FileSystem::openDirectory(path, directory);
}

int FaultyFileSystem::createTemporary(platform::File directory, const char* path, const char* replacing,
                                      platform::File& file, platform::Pending& pending) {
    if (const int error = enter(Call::create)) return error;
    const int error = FileSystem::createTemporary(directory, path, replacing, file, pending);
    // A temporary file is recorded under the path it was created with, so reads from it are logged
    // by that path.
    if (error == 0) paths[file] = path;
    return error;
}

int FaultyFileSystem::keepAttributes(platform::File file, platform::File directory, const char* target,
                                     const platform::TargetFacts& facts, platform::Kept& lost) {
    if (const int error = enter(Call::attributes)) return error;
    return FileSystem::keepAttributes(file, directory, target, facts, lost);
}

int FaultyFileSystem::replaceWithTemporary(platform::File directory, const char* temporary, const char* target,
                                           platform::Pending& pending) {
    // replaceWithTemporary and placeTemporary share the rename count.
    if (const int error = enter(Call::rename)) return error;
    return FileSystem::replaceWithTemporary(directory, temporary, target, pending);
}

int FaultyFileSystem::placeTemporary(platform::File directory, const char* temporary, const char* target,
                                     platform::Pending& pending) {
    if (const int error = enter(Call::rename)) return error;
    return FileSystem::placeTemporary(directory, temporary, target, pending);
}

// A failed removal still removes: the process keeps only a few marks of pending files, which a
// file left behind would hold for the rest of the tests.
int FaultyFileSystem::removeTemporary(platform::File directory, const char* temporary, platform::Pending& pending) {
    // The removal is counted and may take a planned error, but the system removal still runs.
    const int error = enter(Call::remove);
    const int removed = FileSystem::removeTemporary(directory, temporary, pending);
    return error != 0 ? error : removed;
}

int FaultyFileSystem::flushDirectory(platform::File directory, const char* path) {
    if (const int error = enter(Call::sync)) return error;
    return FileSystem::flushDirectory(directory, path);
}

int FaultyFileSystem::copyInKernel(platform::File from, platform::File to, std::int64_t offset, std::size_t length,
                                   std::int64_t& copied) {
    // copied is zeroed before enter, so a refused kernel copy reports no bytes moved instead of
    // leaving the caller's old value.
    copied = 0;
    if (const int error = enter(Call::kernelCopy)) return error;
    return FileSystem::copyInKernel(from, to, offset, length, copied);
}

int FaultyFileSystem::giveOwner(platform::File file, std::uint64_t owner, std::uint64_t group) {
    if (const int error = enter(Call::owner)) return error;
    return FileSystem::giveOwner(file, owner, group);
}

int FaultyFileSystem::copyExtendedAttributes(platform::File file, platform::File directory, const char* target,
                                             bool& copied) {
    // copied is set false first, so a refused copy never reports attributes as copied.
    copied = false;
    if (const int error = enter(Call::extendedAttributes)) return error;
    return FileSystem::copyExtendedAttributes(file, directory, target, copied);
}

int FaultyFileSystem::renameWithoutReplacing(platform::File directory, const char* from, const char* to) {
    // landing counts only renames that refuse to replace a name, apart from rename.
    if (const int error = enter(Call::landing)) return error;
    return FileSystem::renameWithoutReplacing(directory, from, to);
}

}  // namespace d88test

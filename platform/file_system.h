// Every call the library and the programs make on files and directories, behind one table
// chosen at run time, as a database chooses its file-system layer: the system's own (this
// platform's calls, the default everywhere) or one a caller puts in front of it, such as the
// tests' that fails chosen calls. The calls and their answers are those of platform.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace platform {

class FileSystem {
public:
    // Reading.
    virtual int openForReading(const char* path, bool regularOnly, File& file, FileIdentity& identity,
                               std::int64_t& length) {
        return platform::openForReading(path, regularOnly, file, identity, length);
    }
    virtual int readAt(File file, void* buffer, std::size_t length, std::int64_t offset, std::size_t& got) {
        return platform::readAt(file, buffer, length, offset, got);
    }
    virtual int closeFile(File& file) { return platform::closeFile(file); }

    // Writing.
    virtual int writeAt(File file, const void* data, std::size_t length, std::int64_t offset) {
        return platform::writeAt(file, data, length, offset);
    }
    virtual int writeAll(File file, const void* data, std::size_t length) {
        return platform::writeAll(file, data, length);
    }
    virtual int copyFile(File from, File to, std::int64_t length) { return platform::copyFile(*this, from, to, length); }
    virtual int copyAround(File from, File to, std::int64_t length, std::span<const Extent> fresh,
                           std::span<const Extent> readSoon, FreshPatch* patch) {
        return platform::copyAround(from, to, length, fresh, readSoon, patch);
    }
    virtual int flushFile(File file) { return platform::flushFile(file); }

    // What names stand for.
    virtual int checkDirectory(const char* path) { return platform::checkDirectory(path); }
    virtual bool namesFile(const char* path, const FileIdentity& identity) {
        return platform::namesFile(path, identity);
    }
    virtual bool nameExists(const char* path) { return platform::nameExists(path); }
    virtual int versionOf(const char* path, FileVersion& version) { return platform::versionOf(path, version); }

    // Taking turns on an image.
    virtual int lockForReplacing(const char* path, Lock& lock, LockWait* wait) {
        return platform::lockForReplacing(path, lock, wait);
    }
    virtual void unlock(Lock& lock) { platform::unlock(lock); }

    // The safe replacement of an output file.
    virtual int createdOwnerIn(File directory, CreatedOwner& created) {
        return platform::createdOwnerIn(directory, created);
    }
    virtual int targetFactsIn(File directory, const char* name, TargetFacts& facts, bool& link) {
        return platform::targetFactsIn(directory, name, facts, link);
    }
    virtual int resolveTarget(const char* name, char* out, std::size_t outLength, TargetFacts& facts) {
        return platform::resolveTarget(name, out, outLength, facts);
    }
    virtual int checkWritable(const char* target, const TargetFacts& facts) {
        return platform::checkWritable(target, facts);
    }
    virtual int openDirectoryOf(const char* target, File& directory) {
        return platform::openDirectoryOf(target, directory);
    }
    virtual int openDirectory(const char* path, File& directory) { return platform::openDirectory(path, directory); }
    virtual int createTemporary(File directory, const char* path, const char* replacing, File& file,
                                Pending& pending) {
        return platform::createTemporary(directory, path, replacing, file, pending);
    }
    virtual int keepAttributes(File file, File directory, const char* target, const TargetFacts& facts, Kept& lost) {
        return platform::keepAttributes(*this, file, directory, target, facts, lost);
    }
    virtual int replaceWithTemporary(File directory, const char* temporary, const char* target, Pending& pending) {
        return platform::replaceWithTemporary(directory, temporary, target, pending);
    }
    virtual int placeTemporary(File directory, const char* temporary, const char* target, Pending& pending) {
        return platform::placeTemporary(*this, directory, temporary, target, pending);
    }
    virtual int removeTemporary(File directory, const char* temporary, Pending& pending) {
        return platform::removeTemporary(directory, temporary, pending);
    }
    virtual int flushDirectory(File directory, const char* path) { return platform::flushDirectory(directory, path); }

    // Beneath the calls above: what they do when one of these fails is theirs to choose.
    virtual int copyInKernel(File from, File to, std::int64_t offset, std::size_t length, std::int64_t& copied) {
        return platform::copyInKernel(from, to, offset, length, copied);
    }
    virtual int giveOwner(File file, std::uint64_t owner, std::uint64_t group) {
        return platform::giveOwner(file, owner, group);
    }
    virtual int copyExtendedAttributes(File file, File directory, const char* target, bool& copied) {
        return platform::copyExtendedAttributes(file, directory, target, copied);
    }
    virtual int renameWithoutReplacing(File directory, const char* from, const char* to) {
        return platform::renameWithoutReplacing(directory, from, to);
    }

protected:
    // Not deleted through the table: the system's lives as long as the program, and a
    // caller's outlives every object that uses it.
    ~FileSystem() = default;
};

// The system's own: this platform's calls, with no state of its own; usable from any thread.
FileSystem& systemFileSystem();

}  // namespace platform

// The file system as the tests make it misbehave, in this process and on every platform: the
// system's own calls, but a chosen call of a kind fails (the 3rd write, every rename from the
// 2nd on), or something else happens just before it (another program edits the image).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace d88test {

class FaultyFileSystem final : public platform::FileSystem {
public:
    // The kinds of calls, each counted from 1 on its own.
    enum class Call {
        open,        // a file or a directory opened
        read,        // bytes read at an offset
        write,       // bytes written or copied
        sync,        // a file or a directory flushed to the disk
        close,       // a file closed (a failed close lets it go all the same)
        create,      // a temporary file created
        attributes,  // a replaced file's owner, attributes and mode given to the new one
        rename,      // a temporary file renamed into place
        remove,      // a temporary file removed (a failed removal removes all the same)
        lock,        // the hold on an image taken
        look,        // what a name stands for: a version, a target, a directory
        // Beneath those, where the platform chooses what follows a failure:
        kernelCopy,  // bytes copied from one file to another inside the kernel
        owner,       // a replaced file's owner and group given to the new one
        extendedAttributes,  // a replaced file's ACL and user attributes copied to the new one
        landing,     // a rename that refuses to replace a name
    };
    static constexpr Call kCalls[] = {Call::open,   Call::read,       Call::write, Call::sync,  Call::close,
                                      Call::create, Call::attributes, Call::rename, Call::remove, Call::lock,
                                      Call::look,   Call::kernelCopy, Call::owner, Call::extendedAttributes,
                                      Call::landing};
    static const char* nameOf(Call call);

    // The nth call of the kind (from 1) fails with error; with onward, every later one too.
    void fail(Call call, int nth, int error, bool onward = false) { faults.push_back({call, nth, error, onward}); }
    // Just before the nth call of the kind, action runs.
    void before(Call call, int nth, std::function<void()> action) { hooks.push_back({call, nth, std::move(action)}); }
    // How many calls of the kind were made.
    int calls(Call call) const { return counts[static_cast<int>(call)]; }

    // Each read made, by the path its file was opened or created with.
    struct Read {
        std::string path;
        std::int64_t offset;
        std::size_t length;
    };
    const std::vector<Read>& reads() const { return readsMade; }

    int openForReading(const char* path, bool regularOnly, platform::File& file, platform::FileIdentity& identity,
                       std::int64_t& length) override;
    int readAt(platform::File file, void* buffer, std::size_t length, std::int64_t offset, std::size_t& got) override;
    int closeFile(platform::File& file) override;
    int writeAt(platform::File file, const void* data, std::size_t length, std::int64_t offset) override;
    int writeAll(platform::File file, const void* data, std::size_t length) override;
    int copyFile(platform::File from, platform::File to, std::int64_t length) override;
    int copyAround(platform::File from, platform::File to, std::int64_t length, std::span<const platform::Extent> fresh,
                   std::span<const platform::Extent> readSoon, platform::FreshPatch* patch) override;
    int flushFile(platform::File file) override;
    int checkDirectory(const char* path) override;
    int versionOf(const char* path, platform::FileVersion& version) override;
    int lockForReplacing(const char* path, platform::Lock& lock, platform::LockWait* wait) override;
    int createdOwnerIn(platform::File directory, platform::CreatedOwner& created) override;
    int targetFactsIn(platform::File directory, const char* name, platform::TargetFacts& facts, bool& link) override;
    int resolveTarget(const char* name, char* out, std::size_t outLength, platform::TargetFacts& facts) override;
    int checkWritable(const char* target, const platform::TargetFacts& facts) override;
    int openDirectoryOf(const char* target, platform::File& directory) override;
    int openDirectory(const char* path, platform::File& directory) override;
    int createTemporary(platform::File directory, const char* path, const char* replacing, platform::File& file,
                        platform::Pending& pending) override;
    int keepAttributes(platform::File file, platform::File directory, const char* target,
                       const platform::TargetFacts& facts, platform::Kept& lost) override;
    int replaceWithTemporary(platform::File directory, const char* temporary, const char* target,
                             platform::Pending& pending) override;
    int placeTemporary(platform::File directory, const char* temporary, const char* target,
                       platform::Pending& pending) override;
    int removeTemporary(platform::File directory, const char* temporary, platform::Pending& pending) override;
    int flushDirectory(platform::File directory, const char* path) override;
    int copyInKernel(platform::File from, platform::File to, std::int64_t offset, std::size_t length,
                     std::int64_t& copied) override;
    int giveOwner(platform::File file, std::uint64_t owner, std::uint64_t group) override;
    int copyExtendedAttributes(platform::File file, platform::File directory, const char* target,
                               bool& copied) override;
    int renameWithoutReplacing(platform::File directory, const char* from, const char* to) override;

private:
    struct Fault {
        Call call;
        int nth;
        int error;
        bool onward;
    };
    struct Hook {
        Call call;
        int nth;
        std::function<void()> action;
    };
    // Counts a call, runs what comes before it, and answers the error it fails with, or 0.
    int enter(Call call);

    std::vector<Fault> faults;
    std::vector<Hook> hooks;
    std::map<platform::File, std::string> paths;  // of the files open
    std::vector<Read> readsMade;
    int counts[sizeof kCalls / sizeof kCalls[0]] = {};
};

}  // namespace d88test

#include "core/safe_write.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace d88cut {

namespace {

constexpr int kTemporaryNameTries = 100;

}  // namespace

const char* describeWriteError(int error) {
    switch (error) {
        case kIsImageBeingRead: return "it is the image being read";
        case kOwnerNotKept: return "its owner cannot be kept";
        case kAttributesNotKept: return "its extended attributes cannot be kept";
        default: return platform::errorText(error);
    }
}

bool SafeOutput::fail(int error, int why) {
    abandon();
    failure = error;
    failureDetail = why;
    return false;
}

ReasonText describeWriteFailure(int error, int detail) {
    ReasonText reason;
    if (detail == 0)
        std::snprintf(reason.text, sizeof reason.text, "%s", describeWriteError(error));
    else
        std::snprintf(reason.text, sizeof reason.text, "%s (%s)", describeWriteError(error), platform::errorText(detail));
    return reason;
}

const char* SafeOutput::describeError() {
    std::snprintf(description, sizeof description, "%s", describeWriteFailure(failure, failureDetail).text);
    return description;
}

WriteFailure SafeOutput::failureReport() const {
    WriteFailure report;
    report.error = failure;
    report.detail = failureDetail;
    report.leftover = leftoverError;
    if (leftoverError != 0) report.temporary = temporary;
    return report;
}

bool SafeOutput::begin(const char* name, const platform::FileIdentity* reading, platform::File within,
                       const platform::CreatedOwner* createdOwner) {
    abandon();
    failure = 0;
    failureDetail = 0;
    leftoverError = 0;
    syncError = 0;
    flushed = false;
    // A name in the caller's open directory that is no link is written there, whatever its
    // path names by now; a link is followed by its path, as a plain open follows it.
    bool link = true;
    if (within != platform::kNoFile) {
        if (const int error = system.targetFactsIn(within, platform::lastComponent(name), facts, link); error != 0)
            return fail(error);
    }
    if (link) {
        if (const int error = system.resolveTarget(name, target, sizeof target, facts); error != 0) return fail(error);
    } else if (std::snprintf(target, sizeof target, "%s", name) >= static_cast<int>(sizeof target)) {
        return fail(ENAMETOOLONG);
    }
    const bool exists = facts.kind != platform::TargetFacts::Kind::none;
    if (exists) {
        if (reading != nullptr && facts.identity == *reading) return fail(kIsImageBeingRead);
        if (facts.kind == platform::TargetFacts::Kind::directory) return fail(EISDIR);
        if (facts.kind != platform::TargetFacts::Kind::regular) return fail(kNotRegularFile);
        if (const int error = system.checkWritable(target, facts); error != 0) return fail(error);
    }

    // Every later step names its files relative to the caller's directory, or to the target's
    // opened here.
    borrowed = !link;
    facts.ownedAlikeWhenCreated = borrowed && exists && createdOwner != nullptr && createdOwner->known &&
                                  createdOwner->owner == facts.owner && createdOwner->group == facts.group;
    if (borrowed)
        directory = within;
    else if (const int error = system.openDirectoryOf(target, directory); error != 0)
        return fail(error);
    int error = EEXIST;
    for (int attempt = 0; attempt < kTemporaryNameTries && error == EEXIST; ++attempt) {
        if (const int naming = platform::temporaryName(target, programTag, attempt, temporary, sizeof temporary);
            naming != 0)
            return fail(naming);
        error = system.createTemporary(directory, temporary, exists ? target : nullptr, handle, pending);
    }
    if (error != 0) return fail(error);
    created = true;
    return true;
}

bool SafeOutput::write(const unsigned char* data, std::size_t length) {
    if (handle == platform::kNoFile) return fail(EBADF);
    if (const int error = system.writeAll(handle, data, length); error != 0) return fail(error);
    return true;
}

bool SafeOutput::finish(bool flushToDisk) {
    if (handle == platform::kNoFile) return fail(EBADF);
    // What a plain overwrite keeps of the old file; one thing that cannot be kept refuses the
    // write, so that nobody loses access to the file and nobody gains it. Given only now, so
    // that nobody else could open the file while its bytes were written.
    platform::Kept lost = platform::Kept::all;
    if (const int kept = system.keepAttributes(handle, directory, target, facts, lost); kept != 0) {
        if (lost == platform::Kept::owner) return fail(kOwnerNotKept, kept);
        if (lost == platform::Kept::attributes) return fail(kAttributesNotKept, kept);
        return fail(kept);
    }
    if (flushToDisk) {
        if (const int error = system.flushFile(handle); error != 0) return fail(error);
    }
    // A close can report a write that failed late (a full disk on NFS, say).
    if (const int error = system.closeFile(handle); error != 0) return fail(error);
    flushed = flushToDisk;
    return true;
}

bool SafeOutput::replace() { return land(true); }

bool SafeOutput::place() { return land(false); }

// The finished temporary file takes the target's name, over a file there or only where none
// is; flushed to the disk, the directory is flushed too.
bool SafeOutput::land(bool replacing) {
    if (!created || handle != platform::kNoFile) return fail(EBADF);
    const int error = replacing ? system.replaceWithTemporary(directory, temporary, target, pending)
                                : system.placeTemporary(directory, temporary, target, pending);
    if (error != 0) return fail(error);
    created = false;
    syncError = flushed ? system.flushDirectory(directory, target) : 0;
    letDirectoryGo();
    return true;
}

void SafeOutput::abandon() {
    system.closeFile(handle);
    if (created) {
        created = false;
        leftoverError = system.removeTemporary(directory, temporary, pending);
    }
    letDirectoryGo();
}

// Closes the directory opened here; the caller's stays open for it.
void SafeOutput::letDirectoryGo() {
    if (borrowed)
        directory = platform::kNoFile;
    else
        system.closeFile(directory);
    borrowed = false;
}

}  // namespace d88cut

/*
 * Formats the library's messages into a caller's fixed buffer through TextBuffer, which appends
 * printf-style text and never writes past its room. sayList and sayWords put the program's name
 * and "warning: " first and then the message, and endSaying records where the words of the first
 * message start and where the latest one ends, so that words() can give them to JSON. sayWords
 * fills each {field} from a MessageFields through addField. The format helpers fill the fields and
 * pick a kind's row, ShownPath escapes control bytes in paths, and ListText and tableNames join
 * names into a list.
 */
#include "core/text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/cut.h"
#include "core/disk_a.h"
#include "d88/d88_image.h"
#include "platform/platform.h"

namespace d88cut {

void TextBuffer::addList(const char* format, va_list arguments) {
    // The buffer counts as full once only the terminator's byte is left; returning here also keeps
    // room - used from wrapping below zero in the call below.
    if (used + 1 >= room) return;
    // vsnprintf writes at most room - used bytes, the terminator included, and returns the length
    // the whole text would have had, so a cut text returns more than it wrote.
    const int length = std::vsnprintf(out + used, room - used, format, arguments);
    // used is clamped to room - 1, where the terminator sits: with room 10 and used 5, a
    // 12-character text writes 4 characters, returns 12, and used becomes min(9, 17) = 9. A
    // negative return leaves used as it was.
    if (length > 0) used = std::min(room - 1, used + static_cast<std::size_t>(length));
}

void TextBuffer::add(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    addList(format, arguments);
    va_end(arguments);
}

void TextBuffer::sayList(const char* program, const char* format, va_list arguments, bool warning) {
    if (program != nullptr) add("%s: ", program);
    if (warning) add("warning: ");
    // Taken after the prefixes, so words() leaves the program's name and "warning: " out.
    const std::size_t start = used;
    addList(format, arguments);
    endSaying(start);
}

void TextBuffer::endSaying(std::size_t start) {
    // Only the first message fixes where the words start; each later one moves their end to the
    // buffer's end, so words() runs from the first message's words through the latest message.
    // Trailing newlines are trimmed: "d88cut: x\n" with start 8 gives "x".
    if (!said) wordsFrom = start;
    said = true;
    wordsUntil = used;
    while (wordsUntil > wordsFrom && out[wordsUntil - 1] == '\n') --wordsUntil;
}

// Walks the words: text up to each '{' goes in as it is, and the name between it and the next '}'
// is replaced through addField. "cannot open {path}: {reason}" gives "cannot open ", the shown
// path, ": " and the reason.
void TextBuffer::sayWords(const char* program, bool warning, const char* words, const MessageFields& fields) {
    if (program != nullptr) add("%s: ", program);
    if (warning) add("warning: ");
    const std::size_t start = used;
    for (const char* at = words; *at != '\0';) {
        const char* open = std::strchr(at, '{');
        const char* close = open != nullptr ? std::strchr(open, '}') : nullptr;
        // With no '}' after it, the '{' and everything that follows are added literally.
        if (close == nullptr) {
            add("%s", at);
            break;
        }
        add("%.*s", static_cast<int>(open - at), at);
        addField(std::string_view(open + 1, static_cast<std::size_t>(close - open - 1)), fields);
        at = close + 1;
    }
    // Every message ends in a newline, which endSaying then trims from words().
    add("\n");
    endSaying(start);
}

void TextBuffer::addField(std::string_view name, const MessageFields& fields) {
    // Names are matched exactly. Paths go through ShownPath so that their control bytes are
    // escaped, while the other text fields go in unchanged.
    if (name == "path") return add("%s", ShownPath(fields.path).text());
    if (name == "other") return add("%s", ShownPath(fields.other).text());
    if (name == "image") return add("%s", ShownPath(fields.image).text());
    if (name == "directory")
        return add("%s", fields.directory != nullptr ? ShownPath(fields.directory).text() : "the current directory");
    if (name == "file") return add("%s", fields.file);
    if (name == "files") return add("%s", fields.files);
    if (name == "reason") return add("%s", fields.reason);
    if (name == "detail") return add("%s", fields.detail);
    if (name == "one") return add("%s", fields.one);
    if (name == "all") return add("%s", fields.all);
    if (name == "disk") return add("%d", fields.disk);
    if (name == "track") return add("%d", fields.track);
    if (name == "sector") return add("%d", fields.sector);
    if (name == "bytes") return add("%d", fields.bytes);
    if (name == "size") return add("%lld", fields.size);
    if (name == "total") return add("%lld", fields.total);
    if (name == "replaced") return add("%d", fields.replaced);
    // A field no value stands for shows as written, so that a test of the rows sees it.
    add("{%.*s}", static_cast<int>(name.size()), name.data());
}

void TextBuffer::say(const char* program, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    sayList(program, format, arguments);
    va_end(arguments);
}

void TextBuffer::sayWarning(const char* program, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    sayList(program, format, arguments, true);
    va_end(arguments);
}

// The first line is always written; the second, from formatLeftover, only when leftoverReason is
// nonzero, that is, when the temporary file could not be removed either.
void formatWriteFailure(TextBuffer& text, const char* program, const char* name, const char* reason,
                        const char* temporary, int leftoverReason) {
    MessageFields fields;
    fields.path = name;
    fields.reason = reason;
    text.sayWords(program, false, errorRow(ErrorKind::writeFailed).words, fields);
    if (leftoverReason != 0) formatLeftover(text, program, temporary, leftoverReason);
}

void formatLeftover(TextBuffer& text, const char* program, const char* temporary, int reason) {
    MessageFields fields;
    fields.path = temporary;
    fields.reason = platform::errorText(reason);
    text.sayWords(program, false, kCannotRemoveWords, fields);
}

void formatDiskChoice(TextBuffer& text, const char* program, const char* path, int disk, const DiskChoice& choice) {
    switch (choice.kind) {
        case DiskChoice::Kind::diskA:
            break;
        // The wording follows the count: 0 gives "holds no whole disk", 1 gives "holds 1 disk
        // (0)", 2 gives "holds 2 disks (0 and 1)", and 5 gives "holds 5 disks (0 to 4)".
        case DiskChoice::Kind::noSuchDisk:
            if (choice.disks == 0)
                text.say(program, "%s has no disk %d: it holds no whole disk\n", ShownPath(path).text(), disk);
            else if (choice.disks <= 2)
                text.say(program, "%s has no disk %d: it holds %d disk%s (%s)\n", ShownPath(path).text(), disk,
                         choice.disks, choice.disks == 1 ? "" : "s", choice.disks == 1 ? "0" : "0 and 1");
            else
                text.say(program, "%s has no disk %d: it holds %d disks (0 to %d)\n", ShownPath(path).text(), disk,
                         choice.disks, choice.disks - 1);
            break;
        case DiskChoice::Kind::readError:
            formatCannotRead(text, program, path, choice.readError);
            break;
        case DiskChoice::Kind::notDiskA:
            text.say(program, "disk %d of %s is not disk A: %s\n", disk, ShownPath(path).text(), choice.why.text);
            break;
    }
}

// Each item waits in last until the next one arrives, and only then joins done, with ", " before
// it from the second item on. Adding a, b and c leaves done "a, b" and last "c", which text()
// joins as "a, b and c".
void ListText::add(const char* item) {
    if (items > 0) {
        const std::size_t used = std::strlen(done);
        std::snprintf(done + used, sizeof done - used, "%s%s", items > 1 ? ", " : "", last);
    }
    std::snprintf(last, sizeof last, "%s", item);
    ++items;
}

// With no items this gives "", and with one item just that item. joined is rewritten on each call,
// so the text answered holds until the next call.
const char* ListText::text() {
    std::snprintf(joined, sizeof joined, "%s%s%s", done, items > 1 ? " and " : "", last);
    return joined;
}

void ListText::add(int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", number);
    add(digits);
}

// Copies byte by byte and writes each control byte as four characters, so a newline shows as \x0A.
// The check stops while there is still room for one more escape, "..." and the terminator: shown's
// 16388 bytes stop the copy once used passes 16379.
ShownPath::ShownPath(const char* path) {
    std::size_t used = 0;
    for (const char* p = path; *p != '\0'; ++p) {
        if (used + 5 + 4 > sizeof shown) {
            std::memcpy(shown + used, "...", 3);
            used += 3;
            break;
        }
        const auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x20 || byte == 0x7F)
            used += static_cast<std::size_t>(std::snprintf(shown + used, 5, "\\x%02X", byte));
        else
            shown[used++] = *p;
    }
    shown[used] = '\0';
}

// A single file gets no join, and no files give "", since the text is emptied first.
const char* tableNames(TableList& list, const DiskLayout& layout, const char* lastJoin) {
    list.text[0] = '\0';
    std::size_t used = 0;
    const int files = layout.fileCount();
    for (int row = 0; row < files; ++row) {
        const char* join = row == 0 ? "" : row + 1 == files ? lastJoin : ", ";
        const int written =
            std::snprintf(list.text + used, sizeof list.text - used, "%s%s", join, layout.file(row).name);
        // snprintf returns the full length, so a result at least as large as the space left means
        // the name was cut; the walk stops there, and the buffer keeps the part that fit.
        if (written < 0 || static_cast<std::size_t>(written) >= sizeof list.text - used) break;
        used += static_cast<std::size_t>(written);
    }
    return list.text;
}

// A path and the system's reason, said in the words of kind, which name it {path} or, for a
// directory, {directory}.
void sayPathAndReason(TextBuffer& text, const char* program, ErrorKind kind, const char* path, int reason) {
    MessageFields fields;
    fields.path = path;
    // Setting directory as well means that a kind worded with {directory} shows this path instead
    // of falling back to "the current directory".
    fields.directory = path;
    fields.reason = platform::errorText(reason);
    text.sayWords(program, false, errorRow(kind).words, fields);
}

void formatCannotOpen(TextBuffer& text, const char* program, const char* path, int reason) {
    sayPathAndReason(text, program, ErrorKind::imageUnopenable, path, reason);
}

void formatCannotOpenQuoted(TextBuffer& text, const char* program, const char* path, int reason) {
    text.say(program, "cannot open '%s': %s\n", ShownPath(path).text(), platform::errorText(reason));
}

void formatNotD88(TextBuffer& text, const char* program, const char* path, const char* reason) {
    text.say(program, "%s: not a D88 image (%s)\n", ShownPath(path).text(), reason);
}

void formatCannotRead(TextBuffer& text, const char* program, const char* path, int reason) {
    sayPathAndReason(text, program, ErrorKind::readFailed, path, reason);
}

void formatCannotWriteInto(TextBuffer& text, const char* program, const char* directory, int reason) {
    sayPathAndReason(text, program, ErrorKind::directoryUnusable, directory, reason);
}

void formatWaiting(TextBuffer& text, const char* program, const char* image) {
    text.say(program, "waiting for %s: another program holds it\n", ShownPath(image).text());
}

void formatNamedTwice(TextBuffer& text, const char* program, const char* name, const char* first, const char* second) {
    MessageFields fields;
    fields.file = name;
    fields.path = first;
    fields.other = second;
    text.sayWords(program, false, errorRow(ErrorKind::namedTwice).words, fields);
}

// The layout file a name looks like a version of: MAIN.edited, MAIN-new, MAIN_2; or -1.
int lookalikeRow(const char* name, const DiskLayout& layout) {
    const char* base = platform::lastComponent(name);
    for (int row = 0; row < layout.fileCount(); ++row) {
        const char* fileName = layout.file(row).name;
        const std::size_t length = std::strlen(fileName);
        // The layout name must be a prefix of the base name and be followed by '.', '-' or '_':
        // "MAIN-new" matches MAIN, while "MAINX" and "MAIN" itself do not. The first matching row
        // is the one answered.
        if (std::strncmp(base, fileName, length) != 0) continue;
        const char after = base[length];
        if (after == '.' || after == '-' || after == '_')
            return row;
    }
    return -1;
}

void formatNoFilesNamed(TextBuffer& text, const char* program, const DiskLayout& layout) {
    TableList names;
    MessageFields fields;
    fields.files = tableNames(names, layout, " or ");
    // This kind is worded by its row's variant, not by its words.
    text.sayWords(program, false, errorRow(ErrorKind::noFiles).variant, fields);
}

void formatDiskOutOfRange(TextBuffer& text, const char* program, const char* disk, const char* image, std::size_t disks) {
    text.say(program, "disk %s is out of range: %s holds %llu %s\n", disk, image, static_cast<unsigned long long>(disks),
             disks == 1 ? "disk" : "disks");
}

void formatUnknownFile(TextBuffer& text, const char* program, const char* name, const DiskLayout& layout) {
    TableList names;
    MessageFields fields;
    fields.path = name;
    fields.files = tableNames(names, layout, " or ");
    const ErrorRow& row = errorRow(ErrorKind::unknownFile);
    const int lookalike = lookalikeRow(name, layout);
    if (lookalike >= 0) fields.file = layout.file(lookalike).name;
    // Only a lookalike sets file, and only then is the variant used, which can name the layout
    // file the name looks like.
    text.sayWords(program, false, lookalike < 0 ? row.words : row.variant, fields);
}

}  // namespace d88cut

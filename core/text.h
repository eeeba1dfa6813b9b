// The words of the library's results, in one place for the programs, the Python module and C++
// users: refusals, warnings and failures formatted into a caller's buffer, lists read as a
// reader would say them, and paths that cannot disturb a terminal. A program passes its name,
// which goes before each message ("d88cut: "); any other caller passes null and gets the
// message alone. No state: usable from any thread.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string_view>

#include <d88cut/kinds.h>

namespace d88cut {

class DiskLayout;
struct DiskChoice;
struct FileCut;

// The values a kind's words name, each as {field}: paths are shown as ShownPath shows them,
// a missing directory as "the current directory"; numbers in decimal.
struct MessageFields {
    const char* path = "";
    const char* other = "";          // a second path
    const char* image = "";          // the image's path
    const char* directory = nullptr;
    const char* file = "";           // a layout file's name
    const char* files = "";          // the layout's files, joined
    const char* reason = "";         // the system's reason, in words
    const char* detail = "";         // a part worded elsewhere (a list, a choice)
    const char* one = "";            // how the caller chooses one disk
    const char* all = "";            // and every disk
    int disk = 0;
    int track = 0;
    int sector = 0;
    int bytes = 0;
    long long size = 0;
    long long total = 0;
    int replaced = 0;                // the disk whose file another replaces
};

// Text appended to a buffer of the caller's, cut short (never overrun) when it is full.
class TextBuffer {
public:
    TextBuffer(char* buffer, std::size_t size) : out(buffer), room(size) { out[0] = '\0'; }
    [[gnu::format(printf, 2, 3)]] void add(const char* format, ...);
    // A program's message: "PROGRAM: " and then the message, the one place the name is put;
    // with a null program, the message alone. A warning has "warning: " before its words.
    [[gnu::format(printf, 3, 4)]] void say(const char* program, const char* format, ...);
    [[gnu::format(printf, 3, 4)]] void sayWarning(const char* program, const char* format, ...);
    [[gnu::format(printf, 3, 0)]] void sayList(const char* program, const char* format, va_list arguments,
                                                bool warning = false);
    // A kind's words (its row's words or variant), each {field} replaced by its value, as say
    // says a message.
    void sayWords(const char* program, bool warning, const char* words, const MessageFields& fields);
    const char* text() const { return out; }
    std::size_t length() const { return used; }
    // The message's words, as JSON carries them: from the first message said, without the
    // program's name and "warning: " before it, to the end, without the newline after it.
    std::string_view words() const { return {out + wordsFrom, wordsUntil - wordsFrom}; }
    std::size_t wordsOffset() const { return wordsFrom; }

private:
    [[gnu::format(printf, 2, 0)]] void addList(const char* format, va_list arguments);
    void addField(std::string_view name, const MessageFields& fields);
    void endSaying(std::size_t start);

    char* out;
    std::size_t room;
    std::size_t used = 0;
    bool said = false;
    std::size_t wordsFrom = 0;
    std::size_t wordsUntil = 0;
};

// "PROGRAM: cannot remove TEMPORARY: REASON": a temporary file left behind by a failure, which
// follows the failure's own line.
inline constexpr char kCannotRemoveWords[] = "cannot remove {path}: {reason}";
void formatLeftover(TextBuffer& text, const char* program, const char* temporary, int reason);
// "PROGRAM: cannot write NAME: REASON", and "PROGRAM: cannot remove TEMPORARY: REASON" when the
// temporary file could not be removed either.
void formatWriteFailure(TextBuffer& text, const char* program, const char* name, const char* reason,
                        const char* temporary, int leftoverReason);
// Why a disk asked for with -d cannot be used ("PROGRAM: IMAGE has no disk 3: ...", "PROGRAM:
// disk 1 of IMAGE is not disk A: ..."); nothing for disk A.
void formatDiskChoice(TextBuffer& text, const char* program, const char* path, int disk, const DiskChoice& choice);

// Joins items as a reader would say them: "a", "a and b", "a, b and c", into out.
class ListText {
public:
    void add(const char* item);
    void add(int number);
    const char* text();

private:
    char done[1024] = {};  // every item but the last, joined by ", "
    char last[64] = {};
    char joined[1100] = {};
    int items = 0;
};

// A path as a text message shows it: each byte below 0x20 and 0x7F as \xNN, so that no name
// can move the cursor, colour the terminal or split a line; every other byte as it is, so a
// UTF-8 or Shift_JIS name reads as itself. A path too long to show ends in "...".
class ShownPath {
public:
    explicit ShownPath(const char* path);
    const char* text() const { return shown; }

private:
    char shown[4 * 4096 + 4];
};

// The names of a layout's files, joined: "OP, MAIN, SUB or ED" with lastJoin " or ", "OP, MAIN,
// SUB, ED" with ", ". Answers list.text.
struct TableList {
    char text[512];
};
const char* tableNames(TableList& list, const DiskLayout& layout, const char* lastJoin);

// "PROGRAM: cannot open PATH: REASON", "PROGRAM: cannot read PATH: REASON" (reason an errno
// value), "PROGRAM: cannot write into DIRECTORY: REASON".
void formatCannotOpen(TextBuffer& text, const char* program, const char* path, int reason);
// "PROGRAM: cannot open 'PATH': REASON": the path quoted, as it follows d88cut's fixed line.
void formatCannotOpenQuoted(TextBuffer& text, const char* program, const char* path, int reason);
// "PROGRAM: PATH: not a D88 image (REASON)".
void formatNotD88(TextBuffer& text, const char* program, const char* path, const char* reason);
void formatCannotRead(TextBuffer& text, const char* program, const char* path, int reason);
void formatCannotWriteInto(TextBuffer& text, const char* program, const char* directory, int reason);
// "PROGRAM: waiting for IMAGE: another program holds it".
void formatWaiting(TextBuffer& text, const char* program, const char* image);
// "PROGRAM: NAME is named twice: PATH and PATH".
void formatNamedTwice(TextBuffer& text, const char* program, const char* name, const char* first, const char* second);

// "PROGRAM: no files to put: name OP, MAIN, SUB or ED": a put that was given no file by name.
void formatNoFilesNamed(TextBuffer& text, const char* program, const DiskLayout& layout);
// "PROGRAM: disk N is out of range: IMAGE holds M disks", N as the caller wrote it, for a disk
// number no image can hold.
void formatDiskOutOfRange(TextBuffer& text, const char* program, const char* disk, const char* image, std::size_t disks);

// "PROGRAM: unknown file NAME: it must be OP, MAIN, SUB or ED", and for a name such as
// MAIN.edited how to put it all the same: "...; to put it as MAIN, name it MAIN=MAIN.edited".
void formatUnknownFile(TextBuffer& text, const char* program, const char* name, const DiskLayout& layout);

}  // namespace d88cut

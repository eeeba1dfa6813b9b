#include "tool/json.h"

#include <cstdint>

#include "tool/console.h"

namespace d88cut {

namespace {

// The length of the valid UTF-8 sequence that starts at bytes, or 0 when its first byte is
// not the start of one: no overlong forms, no surrogates, nothing past U+10FFFF.
int utf8SequenceLength(const unsigned char* bytes) {
    const unsigned char lead = bytes[0];
    if (lead < 0x80) return 1;
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The string's NUL ends it early and fails the range test like any other wrong byte.
    if (bytes[1] < low || bytes[1] > high) return 0;
    for (int at = 2; at < length; ++at)
        if (bytes[at] < 0x80 || bytes[at] > 0xBF) return 0;
    return length;
}

// The code point of a valid sequence of length bytes.
std::uint32_t codePoint(const unsigned char* bytes, int length) {
    if (length == 1) return bytes[0];
    std::uint32_t point = bytes[0] & (0x7F >> length);
    for (int at = 1; at < length; ++at) point = (point << 6) | (bytes[at] & 0x3F);
    return point;
}

}  // namespace

bool printJsonString(Console& console, std::string_view text) {
    bool valid = true;
    console.printOutput("\"");
    const auto* end = reinterpret_cast<const unsigned char*>(text.data() + text.size());
    for (const auto* byte = reinterpret_cast<const unsigned char*>(text.data()); byte < end && *byte != 0;) {
        // A sequence cut short by the end of the text is no sequence.
        int length = utf8SequenceLength(byte);
        if (length > end - byte) length = 0;
        if (length == 0) {
            console.printOutput("\\ufffd");
            valid = false;
            ++byte;
            continue;
        }
        const std::uint32_t point = codePoint(byte, length);
        byte += length;
        if (point == '"' || point == '\\')
            console.printOutput("\\%c", static_cast<char>(point));
        else if (point < 0x20 || point == 0x7F)
            console.printOutput("\\u%04x", static_cast<unsigned>(point));
        else if (point < 0x80)
            console.printOutput("%c", static_cast<char>(point));
        else if (point < 0x10000)
            console.printOutput("\\u%04x", static_cast<unsigned>(point));
        else
            console.printOutput("\\u%04x\\u%04x", static_cast<unsigned>(0xD800 + ((point - 0x10000) >> 10)),
                        static_cast<unsigned>(0xDC00 + ((point - 0x10000) & 0x3FF)));
    }
    console.printOutput("\"");
    return valid;
}

void printJsonPath(Console& console, const char* key, const char* path) {
    console.printOutput("\"%s\": ", key);
    if (printJsonString(console, path)) return;
    console.printOutput(", \"%sBytes\": \"", key);
    for (const char* p = path; *p != '\0'; ++p) console.printOutput("%02x", static_cast<unsigned char>(*p));
    console.printOutput("\"");
}

void printJsonWarning(Console& console, const WarningValue& warning, bool first) {
    console.printOutput("%s{\"kind\": \"%s\"", first ? "" : ", ", warningName(warning.kind));
    if (warning.disk >= 0) console.printOutput(", \"disk\": %d", warning.disk);
    if (warning.file != nullptr) console.printOutput(", \"file\": \"%s\"", warning.file);
    console.printOutput(", \"message\": ");
    char buffer[8 * 1024];
    TextBuffer text(buffer, sizeof buffer);
    formatWarning(text, nullptr, warning);
    printJsonString(console, text.words());
    console.printOutput("}");
}

}  // namespace d88cut

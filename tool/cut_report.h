// What d88cut says of its run, from the cut's results: as text (the progress on standard
// output) or as one JSON document on standard output. Warnings and errors go to standard error
// as text either way; in JSON they are objects too.
#pragma once


namespace d88 {
class D88Image;
}  // namespace d88

namespace d88cut {

class DiskLayout;
struct DiskCut;
class TextBuffer;
enum class ErrorKind;
struct WarningValue;
class Console;
struct JapaneseText;

class CutPrinter {
public:
    // layout: the disk A cut, and console: where the report goes; both must outlive the report.
    CutPrinter(Console& out, const char* imagePath, bool asJson, const DiskLayout& diskA)
        : console(out), image(imagePath), json(asJson), layout(diskA) {}
    CutPrinter(const CutPrinter&) = delete;
    CutPrinter& operator=(const CutPrinter&) = delete;

    // The run ends before its cut: message (the program's whole line or lines, as standard
    // error gets them), under kind, of disk when one applies. Standard error gets screen
    // instead when it is not null (the open failure's Japanese words).
    void fail(ErrorKind kind, const TextBuffer& message, const JapaneseText* screen = nullptr, int disk = -1);
    // The image is open and the files go into directory (null: the current one); warns when
    // the image holds more disks than are read.
    void start(d88::D88Image& reader, const char* directory, bool noClobber);
    // What became of one disk; reader still has it selected.
    void disk(const DiskCut& cut, d88::D88Image& reader);
    // A read of the image failed: said, and the walk ends.
    void readFailed(int error);
    // Closes the JSON document.
    void finish();

private:
    // A warning of a disk in JSON: said on standard error too.
    void warn(const WarningValue& warning);
    void openDocument();
    void files(const DiskCut& cut);

    Console& console;
    const char* image;
    bool json;
    const DiskLayout& layout;
    const char* into = nullptr;
    bool documentOpen = false;
    bool started = false;  // the list of disks is open
    bool firstDisk = true;
    bool firstWarning = true;
};

}  // namespace d88cut

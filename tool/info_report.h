// d88info's report of an image, rendered from the facts of its disks: text (with the map and
// the track lists as asked) or JSON.
#pragma once

#include "core/info.h"

namespace d88 {
class D88Image;
}  // namespace d88

namespace d88cut {

class Console;

struct ImageTotals {
    int disks = 0;
    int disksA = 0;
    bool moreDisks = false;  // bytes follow the last disk the catalogue holds
    int readError = 0;       // why the image could not be read; the report stopped there
};

// Prints the report of an open image as text: a line per disk (with what d88cut would get
// from a disk A, the map rows and the track IDs as asked), a legend with the map, and a
// closing count. When the image cannot be read, the report stops before the disk whose facts
// the failure spoiled.
ImageTotals printImageReport(Console& console, Examiner& examiner, d88::D88Image& image, const InfoOptions& options);

// The same facts as one JSON object {"path": ..., "fileSize": ..., "disks": [...]}.
ImageTotals printImageJson(Console& console, Examiner& examiner, d88::D88Image& image, const char* path, const InfoOptions& options);

// The JSON object of a file that is no D88 image: {"path": ..., "notD88": reason, "disks": []}.
void printNotD88Json(Console& console, d88::D88Image& image, const char* path, const NotD88& why);

// The JSON object of an image that could not be opened: {"path": ..., "error": reason}.
void printImageErrorJson(Console& console, const char* path, const char* reason);

}  // namespace d88cut

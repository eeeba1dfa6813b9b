// d88info's report: what the disks of an image are, which of them is disk A, what d88cut
// would get from each disk A, and a map of each disk's sectors.
#pragma once

namespace d88 {
class D88Image;
}  // namespace d88

namespace d88cut {

struct InfoOptions {
    bool tracks = false;  // the IDs of each readable track's records
    bool map = false;     // one row of sector marks per track
};

struct ImageTotals {
    int disks = 0;
    int disksA = 0;
    bool moreDisks = false;  // bytes follow the last disk the catalogue holds
    int readError = 0;       // why the image could not be read; the report stopped there
};

// Prints the report of an open image as text: a line per disk (with what d88cut would get
// from a disk A, the map rows and the track IDs as asked), a legend with the map, and a
// closing count. The report depends only on the image's bytes. When the image cannot be
// read, the report stops before the disk whose facts the failure spoiled.
ImageTotals printImageReport(d88::D88Image& image, const InfoOptions& options);

// The same facts as one JSON object {"path": ..., "fileSize": ..., "disks": [...]}.
ImageTotals printImageJson(d88::D88Image& image, const char* path, const InfoOptions& options);

// Writes text as a JSON string: UTF-8 as itself, with the standard escapes; each byte that is
// not part of valid UTF-8 becomes U+FFFD. Answers whether every byte was valid.
bool printJsonString(const char* text);

// The JSON object of an image that could not be opened: {"path": ..., "error": reason}.
void printImageErrorJson(const char* path, const char* reason);

}  // namespace d88cut

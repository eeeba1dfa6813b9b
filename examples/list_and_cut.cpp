// Lists the disk A's of a D88 image, with what each file would come out as, and cuts one of
// them (the first, or the one given) into a directory, through the library alone.
//
//   list_and_cut IMAGE DIRECTORY [DISK]
#include <d88cut/d88cut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s IMAGE DIRECTORY [DISK]\n", argv[0]);
        return 2;
    }
    // Headers and library of one release: the macros say the headers', the function the library's.
    if (std::strcmp(d88cut::libraryVersion(), D88CUT_VERSION_STRING) != 0) {
        std::fprintf(stderr, "headers of d88cut %s, library %s\n", D88CUT_VERSION_STRING, d88cut::libraryVersion());
        return 1;
    }
    d88cut::Result<d88cut::Image> opened = d88cut::Image::open(argv[1]);
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().message.c_str());
        return 1;
    }
    d88cut::Image& image = *opened;
    d88cut::CutOptions options;
    options.disk = argc == 4 ? std::atoi(argv[3]) : -1;
    for (int disk = 0; disk < image.diskCount(); ++disk) {
        const d88cut::Result<d88cut::DiskInfo> info = image.examine(disk);
        if (!info) {
            std::fprintf(stderr, "%s\n", info.error().message.c_str());
            return 1;
        }
        if (!info->diskA) continue;
        std::printf("disk %d \"%s\":", disk, info->label.c_str());
        for (const d88cut::FileInfo& file : info->files)
            std::printf(" %s %s", file.name.c_str(), d88cut::fileStateName(file.state));
        std::printf("\n");
        if (options.disk < 0) options.disk = disk;
    }
    if (options.disk < 0) {
        std::printf("no disk A to cut\n");
        return 1;
    }
    const d88cut::Result<d88cut::CutReport> cut = image.cutTo(argv[2], options);
    if (!cut) {
        std::printf("no disk A to cut: %s\n", cut.error().message.c_str());
        return 1;
    }
    for (const d88cut::CutFileReport& file : cut->disks.at(0).files) {
        if (file.failure)
            std::printf("%s\n", file.failure->message.c_str());
        else if (file.outcome == d88cut::CutOutcome::written)
            std::printf("cut %s from disk %d: %d of %d bytes read\n", file.name.c_str(), options.disk, file.bytesRead,
                        file.size);
        else
            std::printf("%s is missing\n", file.name.c_str());
    }
    if (cut->readFailure) std::fprintf(stderr, "%s\n", cut->readFailure->message.c_str());
    return cut->anyFailed() ? 1 : 0;
}

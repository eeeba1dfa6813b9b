// Lists the disk A's of a D88 image, with what each file would come out as, and cuts one of
// them (the first, or the one given) into a directory, through the library alone.
//
//   list_and_cut IMAGE DIRECTORY [DISK]
#include <d88cut/d88cut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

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
    const auto image = std::make_unique<d88::D88Image>();
    if (!image->open(argv[1])) {
        std::fprintf(stderr, "cannot open %s: %s\n", argv[1], std::strerror(image->openError()));
        return 1;
    }
    int chosen = argc == 4 ? std::atoi(argv[3]) : -1;
    const auto examiner = std::make_unique<d88cut::Examiner>();
    for (int disk = 0; disk < image->diskCount(); ++disk) {
        const d88cut::DiskFacts& facts = examiner->examine(*image, disk, {});
        if (!facts.diskA) continue;
        std::printf("disk %d \"%s\":", disk, facts.label);
        for (int row = 0; row < facts.layout.fileCount(); ++row)
            std::printf(" %s %s", facts.layout.file(row).name, d88cut::fileState(facts, row));
        std::printf("\n");
        if (chosen < 0) chosen = disk;
    }
    const d88cut::DiskChoice choice = d88cut::chooseDiskA(*image, chosen, d88cut::DiskLayout());
    if (choice.kind != d88cut::DiskChoice::Kind::diskA) {
        std::printf("no disk A to cut%s%s\n", choice.kind == d88cut::DiskChoice::Kind::notDiskA ? ": " : "",
                    choice.why.text);
        return 1;
    }
    const auto cutter = std::make_unique<d88cut::Cutter>(argv[2]);
    const d88cut::DiskCut& cut = cutter->cutDisk(*image, chosen);
    for (int row = 0; row < cut.files; ++row) {
        const d88cut::FileCut& file = cut.file[row];
        if (file.outcome == d88cut::FileCut::Outcome::written)
            std::printf("cut %s from disk %d: %d of %d bytes read\n", file.name, chosen, file.bytesRead, file.size);
        else if (file.outcome == d88cut::FileCut::Outcome::failed)
            std::printf("cannot write %s: %s\n", file.path,
                        d88cut::describeWriteFailure(file.failure.error, file.failure.detail).text);
        else
            std::printf("%s is missing\n", file.name);
    }
    return cut.readError == 0 && !cut.anyWriteFailed() ? 0 : 1;
}

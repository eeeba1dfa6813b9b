// d88info's entry: its run on the process's own console. It writes no file, so it needs no
// guard against interruptions.
#include "platform/entry.h"
#include "tool/console.h"

int programMain(int argc, char** argv) {
    d88cut::SystemConsole console;
    return d88cut::runD88info(argc, argv, console);
}

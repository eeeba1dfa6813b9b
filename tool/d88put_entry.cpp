// d88put's entry: its run on the process's own console, guarded so that an interrupted write
// leaves no temporary file behind.
#include "core/safe_write.h"
#include "platform/entry.h"
#include "tool/console.h"

int programMain(int argc, char** argv) {
    d88cut::guardProcess();
    d88cut::SystemConsole console;
    return d88cut::runD88put(argc, argv, console);
}

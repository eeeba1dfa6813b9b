// The page's one module holds the three programs: its first argument names the program to run,
// which gets the rest as its own arguments, its name first. The worker runs main again and
// again in one instance; each run keeps its state on its own stack, so none sees another's.
#include <cstring>

#include "tool/console.h"

namespace {

struct Program {
    const char* name;
    int (*run)(int argc, char** argv, d88cut::Console& console, platform::FileSystem& files);
};

constexpr Program kPrograms[] = {
    {"d88cut", d88cut::runD88cut}, {"d88info", d88cut::runD88info}, {"d88put", d88cut::runD88put}};

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2)
        for (const Program& program : kPrograms)
            if (std::strcmp(argv[1], program.name) == 0) {
                d88cut::SystemConsole console;
                return program.run(argc - 1, argv + 1, console, platform::systemFileSystem());
            }
    return 2;
}

// The page's one module holds the three programs: its first argument names the program to run,
// which gets the rest as its own arguments, its name first. The worker runs main again and
// again in one instance, so each program starts every run from its own clean state.
#include <cstring>

int d88cutMain(int argc, char** argv);
int d88infoMain(int argc, char** argv);
int d88putMain(int argc, char** argv);

namespace {

struct Program {
    const char* name;
    int (*main)(int argc, char** argv);
};

constexpr Program kPrograms[] = {{"d88cut", d88cutMain}, {"d88info", d88infoMain}, {"d88put", d88putMain}};

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2)
        for (const Program& program : kPrograms)
            if (std::strcmp(argv[1], program.name) == 0) return program.main(argc - 1, argv + 1);
    return 2;
}

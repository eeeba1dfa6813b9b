#include "platform/entry.h"

// The arguments are bytes as the shell passed them; the programs take them as they are.
int main(int argc, char** argv) { return programMain(argc, argv); }

// Each program's own entry. The platform's main calls it with the arguments in UTF-8 and
// returns what it answers as the exit code.
#pragma once

int programMain(int argc, char** argv);

// tessaro_batch_manpage OUTPUT VERSION: writes the man page of tessaro-batch, made from the same
// table as its --help, to OUTPUT. Run by the build; not installed.
#include <cstdio>
#include <fstream>

#include "cli/CommandLine.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT VERSION\n", argv[0]);
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << cli::ManPage(argv[2]);
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}

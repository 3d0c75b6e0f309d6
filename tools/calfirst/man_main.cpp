// Writes the manual page calfirst(1) to the file given, at build time.
#include <cstdio>
#include <fstream>

#include "man_page.h"
#include "options.h"
#include "review/review_command.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: calfirst_man OUTPUT\n");
        return 2;
    }
    const calfirst_tool::CommandLine tool;
    const calfirst_tool::ReviewCommandLine review;
    std::ofstream out(argv[1], std::ios::binary);
    out << calfirst_tool::ManPage(tool.app(), review.app(), CALFIRST_VERSION);
    return out.flush() ? 0 : 1;
}

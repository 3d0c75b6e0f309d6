#include <string_view>

#include "options.h"
#include "review/review_command.h"
#include "run.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // A batch allocates and frees the same buffers file after file: freed
    // memory is kept for the next file rather than handed back to the system
    // and faulted in again, page by page. Peak memory is the same.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
    if (argc > 1 && std::string_view(argv[1]) == "review") {
        calfirst_tool::ReviewCommandLine review;
        return review.Run(argc - 1, argv + 1);
    }
    calfirst_tool::CommandLine commandLine;
    const calfirst_tool::ParsedCommandLine parsed = commandLine.Parse(argc, argv);
    if (!parsed.options) return parsed.exitCode;
    return calfirst_tool::Run(*parsed.options);
}

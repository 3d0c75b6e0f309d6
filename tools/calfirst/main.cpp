#include "options.h"
#include "run.h"

int main(int argc, char** argv) {
    const calfirst_tool::ParsedCommandLine parsed = calfirst_tool::ParseCommandLine(argc, argv);
    if (!parsed.options) return parsed.exitCode;
    return calfirst_tool::Run(*parsed.options);
}

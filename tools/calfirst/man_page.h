// The manual page calfirst(1), made from the same option definitions as
// --help, so that the two never disagree.
#ifndef CALFIRST_TOOL_MAN_PAGE_H
#define CALFIRST_TOOL_MAN_PAGE_H

#include <CLI/CLI.hpp>

#include <string>

namespace calfirst_tool {

// The page in roff (man(7)): calfirst, then calfirst review.
std::string ManPage(const CLI::App& tool, const CLI::App& review, const std::string& version);

}  // namespace calfirst_tool

#endif

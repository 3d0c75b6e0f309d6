// The manual page holds every option --help shows.
#include <gtest/gtest.h>

#include "man_page.h"
#include "options.h"
#include "review/review_command.h"

namespace {

std::string Escaped(const std::string& name) {
    std::string out;
    for (char c : name) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

TEST(ManPage, ListsEveryOptionOfBothCommands) {
    const calfirst_tool::CommandLine tool;
    const calfirst_tool::ReviewCommandLine review;
    const std::string page = calfirst_tool::ManPage(tool.app(), review.app(), "9.9");
    EXPECT_EQ(page.rfind(".TH CALFIRST 1 \"\" \"calfirst 9.9\"", 0), 0u);
    std::size_t reviewSection = page.find(".SH CALFIRST REVIEW");
    ASSERT_NE(reviewSection, std::string::npos);
    for (const auto* app : {&tool.app(), &review.app()}) {
        for (const CLI::Option* option : app->get_options()) {
            if (option->get_positional()) continue;
            const std::size_t at = page.find(".B " + Escaped(option->get_name(false, true)),
                                             app == &tool.app() ? 0 : reviewSection);
            EXPECT_NE(at, std::string::npos) << option->get_name(false, true);
        }
    }
}

}  // namespace

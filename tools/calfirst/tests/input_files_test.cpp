#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "picking/input_files.h"
#include "picking/plots/plot_names.h"

namespace calfirst_picking {
namespace {

namespace fs = std::filesystem;

TEST(InputFiles, DirectoriesStandForTheirFilesByName) {
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("calfirst_input_files_test_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "nested");
    fs::create_directories(dir / "empty");
    for (const char* name : {"b.sg2", "a.csv", ".hidden", "nested/c.wav"}) std::ofstream(dir / name) << "1\n";

    const std::vector<InputFile> inputs =
        ExpandInputs({(dir / "nested/c.wav").string(), dir.string(), "missing.sg2", (dir / "empty").string()});
    ASSERT_EQ(inputs.size(), 5u);
    EXPECT_EQ(inputs[0].path, (dir / "nested/c.wav").string());
    EXPECT_EQ(inputs[1].path, (dir / "a.csv").string());
    EXPECT_EQ(inputs[2].path, (dir / "b.sg2").string());
    EXPECT_EQ(inputs[3].path, "missing.sg2");  // the reader says what is wrong
    EXPECT_TRUE(inputs[3].error.empty());
    EXPECT_EQ(inputs[4].error, "directory holds no files");
    fs::remove_all(dir);
}

TEST(PlotNames, SharedNamesGetSuffixesSoNoPlotIsOverwritten) {
    const std::vector<std::string> stems = PlotStems({"a/log.sg2", "b/log.sg2", "log.sg2-2", "c/my log?.csv"});
    EXPECT_EQ(stems, (std::vector<std::string>{"log.sg2", "log.sg2-2", "log.sg2-2-2", "my_log_.csv"}));
    EXPECT_EQ(PlotFileName("log.sg2", 7, "svg"), "log.sg2-trace0007.svg");
}

}  // namespace
}  // namespace calfirst_picking

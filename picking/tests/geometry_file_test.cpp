/*
 * Writes small geometry CSV files into scratch folders, loads them and checks what comes out: the
 * entry that Find gives for a file and trace, the warnings gathered while loading, or the text of
 * the error thrown. The tests share no state; ErrorOf turns a failed load into a string that can
 * be compared.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "picking/csv_cells.h"
#include "picking/geometry_file.h"
#include "support/scratch_folder.h"

namespace calfirst_picking {
namespace {

using calfirst_testing::ScratchFolder;

std::string ErrorOf(const std::string& path) {
    try {
        GeometryTable::Load(path);
    } catch (const GeometryFileError& error) {
        return error.what();
    }
    return "no error";
}

TEST(GeometryFile, ByteOrderMarkIsSkippedAndLinesHaveALimit) {
    const ScratchFolder dir("geometry_bom");
    const std::string path = dir / "geometry.csv";
    // The literal is split because a hex escape takes in every hex digit after it, and the f of
    // "file" would become part of the last one.
    std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF" "file,trace,source_x,receiver_x\r\na.sg2,0,1,5\r\n";
    const GeometryTable table = GeometryTable::Load(path);
    const calfirst_readers::Geometry* found = table.Find(dir / "a.sg2", 0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found->offset, 4.0);
    EXPECT_TRUE(table.warnings().empty());
    std::ofstream(path, std::ios::binary) << "file,trace,source_x\n" << std::string(kLongestCsvLine + 1, '1');
    EXPECT_EQ(ErrorOf(path), path + ": line 2 is longer than 1 MiB: not a geometry file");
    // /dev/zero has no line break and no end, so this call returns because the reader gives up at
    // the limit.
    EXPECT_EQ(ErrorOf("/dev/zero"), "/dev/zero: line 1 is longer than 1 MiB: not a geometry file");
}

// Positions near the largest numbers: the distance where it is a number,
// else no offset, never an infinite one that no geometry file could give back.
TEST(GeometryFile, FarPositionsGiveAFiniteOffsetOrNone) {
    const ScratchFolder dir("geometry_far");
    const std::string path = dir / "geometry.csv";
    std::ofstream(path, std::ios::binary) << "file,trace,source_x,source_y,receiver_x,receiver_y\n"
                                             "a.sg2,0,-1e308,,1e308,\na.sg2,1,1e200,0,-1e200,0\n";
    const GeometryTable table = GeometryTable::Load(path);
    // Trace 0 spans 2e308, past the largest double of about 1.8e308. Trace 1 spans 2e200, which
    // fits, though its square, 4e400, does not: the distance cannot come from plain squares and a
    // root.
    EXPECT_FALSE(table.Find(dir / "a.sg2", 0)->offset.has_value());
    EXPECT_EQ(*table.Find(dir / "a.sg2", 1)->offset, 2e200);
}

// A trace given twice is read, the last row winning, and told once.
TEST(GeometryFile, RowsThatRepeatATraceAreToldOnce) {
    const ScratchFolder dir("geometry_repeats");
    const std::string path = dir / "geometry.csv";
    std::ofstream(path, std::ios::binary) << "file,trace,source_x,receiver_x\n"
                                             "a.sg2,0,1,5\na.sg2,1,1,6\n./a.sg2,0,1,7\na.sg2,1,1,6\n";
    const GeometryTable table = GeometryTable::Load(path);
    EXPECT_EQ(*table.Find(dir / "a.sg2", 0)->receiver.x, 7.0);
    ASSERT_EQ(table.warnings().size(), 1u);
    EXPECT_EQ(table.warnings()[0], path + ": 2 rows give a trace that a row before gave (the first: line 4 gives "
                                          "./a.sg2 trace 0 as line 2 did); the last row of each trace is used");
}

}  // namespace
}  // namespace calfirst_picking

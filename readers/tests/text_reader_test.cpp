#include <gtest/gtest.h>

#include <string>

#include "read_outcome.h"
#include "text_reader.h"

namespace calfirst_readers {
namespace {

std::vector<Trace> Read(const std::string& text, const TextOptions& options = {}) {
    return calfirst_readers_testing::ReadBytes([&](ByteSource& s) { return ReadText(s, options); },
                                               {text.begin(), text.end()});
}

std::string ErrorOf(const std::string& text, const TextOptions& options = {}) {
    return calfirst_readers_testing::ErrorsOf([&](ByteSource& s) { return ReadText(s, options); },
                                              {text.begin(), text.end()});
}

TEST(TextReader, ColumnsBecomeTraces) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"csv with header", "a,b\n1,10\n-2,20.5\n+3,3e1\n"},
        {"semicolons", "1;10\n-2;20.5\n3;30\n"},
        {"whitespace", "  1\t 10\n-2   20.5\n3 30"},
        {"crlf, bom, comments, blank lines", "\xEF\xBB\xBF# depth 10 m\r\nx y\r\n\r\n1 10\r\n-2 20.5\r\n3 30\r\n"},
        {"decimal comma, trailing separators, header lines",
         "Logger 7; site A;\ndepth;a;b;\n\n1;10;\n-2;20,5;\n3;3,0e1;\n"},
        {"decimal comma between spaces", "a b\n1 10\n-2 20,5\n3 30\n"},
    };
    for (const Case& c : cases) {
        const std::vector<Trace> traces = Read(c.text);
        ASSERT_EQ(traces.size(), 2u) << c.name;
        EXPECT_EQ(traces[0].samples, (std::vector<double>{1, -2, 3})) << c.name;
        EXPECT_EQ(traces[1].samples, (std::vector<double>{10, 20.5, 30})) << c.name;
        EXPECT_FALSE(traces[0].sampleInterval.has_value());
    }
}

TEST(TextReader, HeadersAreTheColumnAndItsName) {
    using Headers = std::vector<std::pair<std::string, std::string>>;
    const std::vector<Trace> named = Read("t;a;b\n0;1;10\n1;2;20\n");
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[1].headers, (Headers{{"column", "3"}, {"name", "b"}}));
    EXPECT_EQ(Read("1 10\n2 20\n")[0].headers, (Headers{{"column", "1"}}));
}

// Lines end in LF, CR LF or a CR alone (old Mac files); a form feed is a
// blank, so that page breaks between or before lines of numbers read.
TEST(TextReader, LineEndsAndPageBreaks) {
    for (const char* text : {"t a b\n0 1 10\n1 2 20\n", "t a b\r0 1 10\r1 2 20\r", "t a b\r\n0 1 10\r\r\n1 2 20",
                             "t a b\n\f0 1 10\n\f\n1\f2\f20\n\f"}) {
        const std::vector<Trace> traces = Read(text);
        ASSERT_EQ(traces.size(), 2u) << text;
        EXPECT_EQ(traces[0].samples, (std::vector<double>{1, 2})) << text;
        EXPECT_EQ(traces[1].samples, (std::vector<double>{10, 20})) << text;
        EXPECT_EQ(*traces[0].sampleInterval, 1.0) << text;
    }
    EXPECT_EQ(ErrorOf("1 2\r3\r"), "line 2: 1 columns, expected 2");
}

// Bounded by a documented limit, whatever the text holds.
TEST(TextReader, ColumnsAndLinesHaveALimit) {
    std::string wide;
    for (std::size_t c = 0; c < kMostTextColumns; ++c) wide += "1 ";
    EXPECT_EQ(Read(wide + "\n" + wide + "\n").size(), kMostTextColumns);
    EXPECT_EQ(ErrorOf(wide + "2\n"), "line 1: more than 65535 columns, the most calfirst reads from text");
    EXPECT_EQ(ErrorOf("1\n" + wide + "2,\n"), "line 2: more than 65535 columns, the most calfirst reads from text");
    std::string commas;
    for (std::size_t c = 0; c < kMostTextColumns; ++c) commas += "1,";
    EXPECT_EQ(Read(commas + "\n").size(), kMostTextColumns);  // the separator ending the line is dropped
    EXPECT_EQ(ErrorOf(commas + "1\n"), "line 1: more than 65535 columns, the most calfirst reads from text");
    EXPECT_EQ(ErrorOf("1\n2\n" + std::string(kLongestTextLine + 1, 'a')),
              "line 3: longer than 4 MiB, the longest line calfirst reads from text");
}

TEST(TextReader, OneSamplePerLine) {
    const std::vector<Trace> traces = Read("5\n6\n7\n");
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].samples, (std::vector<double>{5, 6, 7}));
}

TEST(TextReader, MalformedTextNamesLineAndColumn) {
    EXPECT_EQ(ErrorOf("a,b\n1,2\n3,x\n"), "line 3: column 2: 'x' is not a number");
    EXPECT_EQ(ErrorOf("1,2\n3\n"), "line 2: 1 columns, expected 2");
    EXPECT_EQ(ErrorOf("1,2\n3,\n"), "line 2: 1 columns, expected 2");  // a separator that ends a line is dropped
    EXPECT_EQ(ErrorOf("1,2,3\n3,,4\n"), "line 2: column 2: '' is not a number");
    EXPECT_EQ(ErrorOf("1\nnan\n"), "line 2: column 1: 'nan' is not a number");
    EXPECT_EQ(ErrorOf("a,b\nc,d\n1,2\n3,q\n"), "line 4: column 2: 'q' is not a number");
    EXPECT_EQ(ErrorOf("1;2,5\n3;1,000,5\n"), "line 2: column 2: '1,000,5' is not a number");
    EXPECT_EQ(ErrorOf("depth\n"), "no samples in the text: none of its 1 line is a line of numbers");
    EXPECT_EQ(ErrorOf("1 2\n3 4\x01\n"), "line 2: byte 7 (0x01) is not text");
    EXPECT_EQ(ErrorOf("# only a comment\n\n"), "no samples in the text: none of its 2 lines holds anything but comments and blanks");
}

TEST(TextReader, TimeColumnGivesTheIntervalAndIsNoTrace) {
    struct Case {
        const char* name;
        std::string text;
        TextOptions options;
    };
    const Case cases[] = {
        {"header time", "x;time;y\n5;0,010;7\n6;0,011;8\n", {}},
        {"header t in ms", "t [ms],x,y\n10,5,7\n11,6,8\n", {}},
        {"time column by number", "5 0.010 7\n6 0.011 8\n", {2, {}}},
    };
    for (const Case& c : cases) {
        const std::vector<Trace> traces = Read(c.text, c.options);
        ASSERT_EQ(traces.size(), 2u) << c.name;
        EXPECT_EQ(traces[0].samples, (std::vector<double>{5, 6})) << c.name;
        EXPECT_EQ(traces[1].samples, (std::vector<double>{7, 8})) << c.name;
        ASSERT_TRUE(traces[1].sampleInterval.has_value()) << c.name;
        EXPECT_NEAR(*traces[1].sampleInterval, 0.001, 1e-15) << c.name;
        EXPECT_NEAR(traces[1].delay, 0.010, 1e-15) << c.name;
        EXPECT_TRUE(traces[0].warnings.empty()) << c.name;
    }
    const std::vector<Trace> uneven = Read("time,x\n0,1\n1,2\n3,3\n");
    EXPECT_DOUBLE_EQ(*uneven[0].sampleInterval, 1.5);
    EXPECT_EQ(calfirst_readers_testing::WarningCodes(uneven), "uneven-time");
    EXPECT_EQ(ErrorOf("time,x\n0,1\n0,2\n"), "line 3: column 1: time 0 does not increase on the line before");
    EXPECT_EQ(ErrorOf("time\n0\n1\n"), "line 2: the text has no column besides its time column");
    // Times near the largest numbers: a finite interval, or the step that has none.
    const std::vector<Trace> wide = Read("t a\n-1e308 1\n0 2\n1e308 3\n");
    EXPECT_EQ(*wide[0].sampleInterval, 1e308);
    EXPECT_EQ(wide[0].delay, -1e308);
    EXPECT_EQ(ErrorOf("t a\n-1e308 1\n1e308 2\n"), "line 3: column 1: time 1e308 is so far from the line before's "
                                                   "that the step between them is no finite number");
}

TEST(TextReader, ColumnsChooseTheTraces) {
    const std::vector<Trace> traces = Read("t;a;b;c\n0;1;2;3\n1;4;5;6\n", {std::nullopt, {4, 2}});
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0].samples, (std::vector<double>{3, 6}));
    EXPECT_EQ(traces[1].samples, (std::vector<double>{1, 4}));
    EXPECT_DOUBLE_EQ(*traces[0].sampleInterval, 1.0);
    EXPECT_EQ(ErrorOf("1 2\n", {std::nullopt, {3}}), "line 1: column 3 was asked for, but the text has 2 columns");
    EXPECT_EQ(ErrorOf("t a\n0 1\n", {std::nullopt, {1}}), "line 2: column 1 is the time column, not a trace");
    EXPECT_EQ(ErrorOf("0 1\n", {5, {}}), "line 1: time column 5 was asked for, but the text has 2 columns");
}

TEST(TextReader, RecognisesTextByItsBytes) {
    const std::string text = "1,2\r\n\t3\f\xc3\xa9";
    const std::string binary("1\0002", 3);
    EXPECT_TRUE(LooksLikeText(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    EXPECT_FALSE(LooksLikeText(reinterpret_cast<const std::uint8_t*>(binary.data()), binary.size()));
}

}  // namespace
}  // namespace calfirst_readers

// A request read whole or refused, however its bytes arrive.
#include <gtest/gtest.h>

#include <string>

#include "review/request_reader.h"

namespace calfirst_tool {
namespace {

using State = RequestReader::State;

// The reader's state after the text, given in pieces of `step` bytes.
RequestReader Read(const std::string& text, std::size_t step) {
    // Stops feeding once the reader is complete or has refused, as a connection would. The last
    // piece may be shorter: 16 bytes in steps of 7 go in as 7, 7 and 2. The step must not be 0, or
    // the loop would not move on.
    RequestReader reader;
    for (std::size_t at = 0; at < text.size() && reader.state() == State::kReading; at += step) {
        reader.Add(text.data() + at, std::min(step, text.size() - at));
    }
    return reader;
}

// Left without the empty line that ends a head, so that each case can add its own header lines and
// close it.
const std::string kPut = "PUT /api/traces/1/pick HTTP/1.1\r\nHost: h\r\n";

// The body limit is tested from both sides: 65536 bytes pass and 65537 are refused with 413. Chunk
// sizes are hexadecimal, so 10001 is 65537 and refused by itself, while 8000 and then 8001 are
// 32768 and 32769, which only together go one over. Cases that end in kReading are cut short and
// must wait, not fail.
TEST(RequestReader, RequestsAreReadWholeOrRefusedWithTheirStatus) {
    const struct {
        std::string text;
        State state;
        int status;  // when refused
        std::string body;
    } cases[] = {
        {"GET / HTTP/1.1\r\nHost: h\r\n\r\n", State::kComplete, 0, ""},
        {"GET / HTTP/1.0\r\n\r\n", State::kComplete, 0, ""},
        {"GET / HTTP/1.1\r\nHost: h\r\n", State::kReading, 0, ""},
        {"GET / HTTP/2.0\r\n\r\n", State::kRefused, 505, ""},
        {"GET / FTP\r\n\r\n", State::kRefused, 400, ""},
        {"GET http://elsewhere/ HTTP/1.1\r\n\r\n", State::kRefused, 400, ""},
        {"GET  / HTTP/1.1\r\n\r\n", State::kRefused, 400, ""},
        {"GET / HTTP/1.1\r\nX: a\r\n folded\r\n\r\n", State::kRefused, 400, ""},
        {"GET / HTTP/1.1\r\nBad Name: a\r\n\r\n", State::kRefused, 400, ""},
        {"GET / HTTP/1.1\r\nX: a\x01z\r\n\r\n", State::kRefused, 400, ""},
        {"GET / HTTP/1.1\r\nX-Big: " + std::string(kMaxRequestHead, 'x') + "\r\n\r\n", State::kRefused, 431, ""},
        {kPut + "Content-Length: 5\r\n\r\nhello, and what follows is not taken", State::kComplete, 0, "hello"},
        {kPut + "Content-Length: 5\r\n\r\nhel", State::kReading, 0, ""},
        {kPut + "Content-Length: 0\r\n\r\n", State::kComplete, 0, ""},
        {kPut + "Content-Length: -5\r\n\r\n", State::kRefused, 400, ""},
        {kPut + "Content-Length: 5 5\r\n\r\n", State::kRefused, 400, ""},
        {kPut + "Content-Length: 99999999999999999999\r\n\r\n", State::kRefused, 400, ""},
        {kPut + "Content-Length: 65537\r\n\r\n", State::kRefused, 413, ""},
        {kPut + "Content-Length: 65536\r\n\r\n" + std::string(65536, 'b'), State::kComplete, 0, std::string(65536, 'b')},
        {kPut + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;name=value\r\n world\r\n0\r\n\r\n", State::kComplete, 0,
         "hello world"},
        {kPut + "Transfer-Encoding: Chunked\r\n\r\n5\r\nhello\r\n0\r\nTrailer: yes\r\n\r\n", State::kComplete, 0, "hello"},
        {kPut + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", State::kReading, 0, ""},
        {kPut + "Transfer-Encoding: chunked\r\n\r\n5\r\nhelloXY0\r\n\r\n", State::kRefused, 400, ""},
        {kPut + "Transfer-Encoding: chunked\r\n\r\n-5\r\nhello\r\n0\r\n\r\n", State::kRefused, 400, ""},
        {kPut + "Transfer-Encoding: chunked\r\n\r\n" + std::string(2000, '0'), State::kRefused, 400, ""},
        {kPut + "Transfer-Encoding: chunked\r\n\r\n10001\r\n", State::kRefused, 413, ""},
        {kPut + "Transfer-Encoding: chunked\r\n\r\n8000\r\n" + std::string(0x8000, 'a') + "\r\n8001\r\n", State::kRefused,
         413, ""},
        {kPut + "Transfer-Encoding: gzip, chunked\r\n\r\n", State::kRefused, 501, ""},
        {"PUT / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", State::kRefused, 400, ""},
        {kPut + "Content-Encoding: br\r\nContent-Length: 1\r\n\r\nx", State::kRefused, 415, ""},
        {kPut + "Content-Encoding: identity\r\nContent-Length: 1\r\n\r\nx", State::kComplete, 0, "x"},
        {kPut + "Expect: something\r\n\r\n", State::kRefused, 417, ""},
    };
    for (const auto& c : cases) {
        // Whole, byte by byte, and in sevens, which cuts line ends and chunk sizes at odd places.
        // State, status and body must be the same each time.
        for (const std::size_t step : {c.text.size(), std::size_t(1), std::size_t(7)}) {
            const RequestReader reader = Read(c.text, step);
            EXPECT_EQ(reader.state(), c.state) << step << ": " << c.text.substr(0, 120);
            // The status is 0 for a request that was not refused, so this also holds for the
            // complete and the unfinished cases.
            EXPECT_EQ(reader.refusal(), c.status) << c.text.substr(0, 120) << ": " << reader.reason();
            if (c.state != State::kComplete) continue;
            const std::string plain = reader.Plain();
            // The first empty line ends the head, so everything after it is the body. A chunked
            // body has to be joined by then, without sizes, extensions or trailers.
            const std::size_t end = plain.find("\r\n\r\n");
            ASSERT_NE(end, std::string::npos);
            EXPECT_EQ(plain.substr(end + 4), c.body);
            EXPECT_NE(plain.find("\r\nconnection: close\r\n"), std::string::npos);
            // The body is handed on already joined, so a header that still called it chunked would
            // make the next parser read it wrongly.
            EXPECT_EQ(plain.find("transfer-encoding"), std::string::npos);
        }
    }
}

TEST(RequestReader, TheHeadIsKeptAndAClientThatWaitsIsToldOnce) {
    // The head is complete but the two bytes of the body are still to come, so Read gives in the
    // whole text and the reader goes on waiting.
    RequestReader reader = Read(kPut + "Authorization: Bearer abc\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n", 3);
    EXPECT_EQ(reader.state(), State::kReading);
    // Names match in any letter case, and a header that was not sent gives an empty string.
    EXPECT_EQ(reader.Header("AUTHORIZATION"), "Bearer abc");
    EXPECT_EQ(reader.Header("host"), "h");
    EXPECT_EQ(reader.Header("cookie"), "");
    EXPECT_EQ(reader.target(), "/api/traces/1/pick");
    // The first call reports that the client waits for a go-ahead and uses that up, so the interim
    // answer is sent once at most.
    EXPECT_TRUE(reader.TakeContinue());
    EXPECT_FALSE(reader.TakeContinue());
    EXPECT_EQ(reader.Add("{}", 2), State::kComplete);
    // The rebuilt request has lower-case header names and no Expect line, since the waiting is
    // over by now. The length and the closing of the connection come last.
    EXPECT_EQ(reader.Plain(), "PUT /api/traces/1/pick HTTP/1.1\r\nhost: h\r\nauthorization: Bearer abc\r\n"
                              "content-length: 2\r\nconnection: close\r\n\r\n{}");
}

}  // namespace
}  // namespace calfirst_tool

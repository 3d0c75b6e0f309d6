// One HTTP/1.1 request as a connection sends it, read within limits before
// anything else sees it: a head of at most 8 KiB in all, then a body of at
// most 64 KiB, by Content-Length or in chunks. What is read is handed on
// as a plain request with its body's length, the chunks joined.
#ifndef CALFIRST_TOOL_REVIEW_REQUEST_READER_H
#define CALFIRST_TOOL_REVIEW_REQUEST_READER_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace calfirst_tool {

// Limits on what one request may send.
constexpr std::size_t kMaxRequestHead = 8 * 1024;  // request line, headers and the blank line
constexpr std::size_t kMaxRequestBody = 64 * 1024;

class RequestReader {
public:
    enum class State { kReading, kComplete, kRefused };

    // Takes the bytes that arrived next; returns the state after them.
    // Bytes after a complete request are not taken.
    State Add(const char* data, std::size_t size);
    State state() const { return state_; }

    // Once refused: the status to answer and why.
    int refusal() const { return refusal_; }
    const std::string& reason() const { return reason_; }

    // The head is read and the client waits to be told to send its body
    // ("Expect: 100-continue"); true once, after which it is told.
    bool TakeContinue();

    // Once the head is read: the value of the first header of that name
    // (any case), or empty.
    const std::string& Header(const std::string& name) const;
    const std::string& target() const { return target_; }

    // Once complete: the request with its framing headers replaced by its
    // body's length and "Connection: close", without Accept-Encoding (the
    // replies go uncompressed), and the body.
    std::string Plain() const;

private:
    State Refuse(int status, const std::string& why);
    State ReadHead();
    State ReadChunks();

    State state_ = State::kReading;
    int refusal_ = 0;
    std::string reason_;
    std::string head_;  // as received, until its end is found
    bool headDone_ = false;
    std::string method_, target_, version_;
    std::vector<std::pair<std::string, std::string>> headers_;  // names in lower case
    enum class Framing { kNone, kLength, kChunked } framing_ = Framing::kNone;
    std::size_t length_ = 0;  // kLength
    bool continueDue_ = false;
    std::string body_;
    // Chunked: the bytes not yet decoded, what they have come to, and
    // whether the trailer is being read.
    std::string chunked_;
    std::size_t chunkedSeen_ = 0;
    bool trailer_ = false;
};

}  // namespace calfirst_tool

#endif

/*
 * Bytes are gathered until a request's head is whole, the head is checked and split up, and the
 * body is then collected by the framing the head announced. Add drives this: it calls ReadHead
 * once, when the blank line is found, and for a chunked body ReadChunks after each piece. They
 * work on shared members, state_ above all: once it leaves kReading, Add takes no more bytes.
 * Failed checks end in Refuse, and Plain writes the request anew from the parsed parts.
 */
#include "review/request_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

namespace calfirst_tool {
namespace {

constexpr std::size_t kMaxChunkLine = 1024;  // a chunk's size and its extensions
// The bytes a chunked body may take on the wire: its framing may be larger
// than the data, but not without end.
constexpr std::size_t kMaxChunkedBytes = 4 * kMaxRequestBody + kMaxRequestHead;

// tolower is defined only for unsigned char values and EOF, so a char that may be negative is cast
// first.
std::string Lowercase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A header name's characters, as RFC 9110 has them.
bool TokenCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// An empty name is no token, so a header line that starts with its colon is refused.
bool Token(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), TokenCharacter); }

// Visible characters, spaces and tabs; no other control character.
bool FieldValue(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t') || u == 0x7F;
    });
}

// The result is a view into the text given and lives no longer than that; text of blanks alone
// gives an empty view.
std::string_view Trimmed(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Nineteen digits at most: 9999999999999999999 still fits 64 bits, so the conversion in ReadHead
// cannot overflow. Signs and blanks fail too.
bool Digits(std::string_view text) {
    return !text.empty() && text.size() <= 19 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// A refusal is final, as Add returns at once in any state but kReading. The state is returned so
// that a caller can refuse and leave in one statement.
RequestReader::State RequestReader::Refuse(int status, const std::string& why) {
    state_ = State::kRefused;
    refusal_ = status;
    reason_ = why;
    return state_;
}

// When the whole body came along with the head, the state is already kComplete and nothing is due.
bool RequestReader::TakeContinue() {
    const bool due = continueDue_ && headDone_ && state_ == State::kReading;
    continueDue_ = continueDue_ && !due;
    return due;
}

// A missing header and an empty one look the same to the caller. The reference points into
// headers_ or to the static empty string, so it must not outlive the reader.
const std::string& RequestReader::Header(const std::string& name) const {
    static const std::string kNone;
    const std::string wanted = Lowercase(name);
    for (const auto& [key, value] : headers_) {
        if (key == wanted) return value;
    }
    return kNone;
}

RequestReader::State RequestReader::Add(const char* data, std::size_t size) {
    if (state_ != State::kReading) return state_;
    std::string_view rest(data, size);
    if (!headDone_) {
        // The blank line may have begun in what came before.
        const std::size_t from = head_.size() < 3 ? 0 : head_.size() - 3;
        // One byte more than the limit is let in, so that an oversized head shows as head_.size()
        // > kMaxRequestHead. With 8000 bytes held, room is 8193 - 8000 = 193.
        const std::size_t room = kMaxRequestHead + 1 - head_.size();
        const std::string_view taken = rest.substr(0, room);
        head_.append(taken);
        const std::size_t end = head_.find("\r\n\r\n", from);
        if (end == std::string::npos || end + 4 > kMaxRequestHead) {
            if (head_.size() > kMaxRequestHead) {
                return Refuse(431, "the request head is larger than " + std::to_string(kMaxRequestHead / 1024) + " KiB");
            }
            return state_;
        }
        // The bytes after the blank line belong to the body. If 10 bytes were held, 50 arrive and
        // the blank line ends at 40, then 60 - 40 = 20 are surplus and rest starts at 50 - 20 =
        // 30.
        rest = rest.substr(taken.size() - (head_.size() - (end + 4)));
        head_.resize(end + 2);  // the last header's line end kept, the blank line dropped
        headDone_ = true;
        if (ReadHead() != State::kReading) return state_;
    }
    switch (framing_) {
        case Framing::kNone: state_ = State::kComplete; break;
        case Framing::kLength: {
            // Only what is still missing is taken: with length_ 10 and 7 bytes held, 3 of 5 new
            // bytes go in. So body_.size() never passes length_ and the subtraction cannot wrap.
            body_.append(rest.substr(0, length_ - body_.size()));
            if (body_.size() == length_) state_ = State::kComplete;
            break;
        }
        case Framing::kChunked: {
            // Counted before the bytes are stored, and never lowered when ReadChunks erases what
            // it has decoded; otherwise tiny chunks or endless trailer fields could keep a request
            // going forever.
            chunkedSeen_ += rest.size();
            if (chunkedSeen_ > kMaxChunkedBytes) {
                return Refuse(413, "the body is larger than " + std::to_string(kMaxRequestBody / 1024) + " KiB");
            }
            chunked_.append(rest);
            return ReadChunks();
        }
    }
    return state_;
}

RequestReader::State RequestReader::ReadHead() {
    std::vector<std::string_view> lines;
    const std::string_view head(head_);
    // Add left a line end after the last line, so find succeeds for each line, and even an empty
    // head gives one line for front().
    for (std::size_t begin = 0; begin < head.size();) {
        const std::size_t end = head.find("\r\n", begin);
        lines.push_back(head.substr(begin, end - begin));
        begin = end + 2;
    }
    const std::string_view request = lines.front();
    // Exactly two spaces are wanted: "GET /a HTTP/1.1" has them at 3 and 6, so the target is the 2
    // characters from 4. If there is no first space, first + 1 wraps to 0, which does no harm as
    // first is tested too.
    const std::size_t first = request.find(' '), second = request.find(' ', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos ||
        request.find(' ', second + 1) != std::string_view::npos) {
        return Refuse(400, "the request line is not METHOD TARGET VERSION");
    }
    method_ = std::string(request.substr(0, first));
    target_ = std::string(request.substr(first + 1, second - first - 1));
    version_ = std::string(request.substr(second + 1));
    // FieldValue lets a tab pass, so blanks in the target are looked for separately.
    if (!Token(method_) || target_.empty() || target_.front() != '/' || !FieldValue(target_) ||
        target_.find_first_of(" \t") != std::string::npos) {
        return Refuse(400, "the request line is not METHOD /PATH VERSION");
    }
    if (version_ != "HTTP/1.1" && version_ != "HTTP/1.0") {
        return version_.compare(0, 5, "HTTP/") == 0 ? Refuse(505, "only HTTP/1.1 and HTTP/1.0 are served")
                                                    : Refuse(400, "the request line has no HTTP version");
    }
    for (std::size_t l = 1; l < lines.size(); ++l) {
        const std::string_view line = lines[l];
        const std::size_t colon = line.find(':');
        // A line folded onto the one before, a name with spaces or other
        // characters, a control character in the value: none is a header.
        if (colon == std::string_view::npos || !Token(line.substr(0, colon)) || !FieldValue(line.substr(colon + 1))) {
            return Refuse(400, "header line " + std::to_string(l) + " is not NAME: VALUE");
        }
        headers_.emplace_back(Lowercase(std::string(line.substr(0, colon))), std::string(Trimmed(line.substr(colon + 1))));
    }

    std::string length;
    bool lengths = false;
    for (const auto& [name, value] : headers_) {
        if (name != "content-length") continue;
        // Compared as text: a repeated "5" is accepted, "5" and "05" are refused.
        if (lengths && value != length) return Refuse(400, "two different Content-Length headers");
        length = value;
        lengths = true;
    }
    const std::string coding = Lowercase(Header("transfer-encoding"));
    if (!coding.empty()) {
        // Either framing alone, so that nothing between here and the
        // handler can read the body's end elsewhere.
        if (lengths) return Refuse(400, "both Content-Length and Transfer-Encoding");
        // A list such as "gzip, chunked" is refused as well, since only the single coding is
        // decoded here.
        if (coding != "chunked") return Refuse(501, "a body must be sent as it is or in chunks");
        if (version_ == "HTTP/1.0") return Refuse(400, "chunks need HTTP/1.1");
        framing_ = Framing::kChunked;
    } else if (lengths) {
        if (!Digits(length)) return Refuse(400, "Content-Length is not a number");
        // Read in 64 bits and held against the limit before it is narrowed to size_t.
        std::uint64_t value = 0;
        std::from_chars(length.data(), length.data() + length.size(), value);
        if (value > kMaxRequestBody) {
            return Refuse(413, "the body is larger than " + std::to_string(kMaxRequestBody / 1024) + " KiB");
        }
        length_ = static_cast<std::size_t>(value);
        // A length of 0 counts as no body, so Add completes the request at once and no continue
        // falls due.
        framing_ = length_ > 0 ? Framing::kLength : Framing::kNone;
    }
    // A compressed body could grow far past the limit once inflated.
    const std::string encoding = Lowercase(Header("content-encoding"));
    if (!encoding.empty() && encoding != "identity") return Refuse(415, "a body must not be compressed");
    const std::string expect = Lowercase(Header("expect"));
    if (!expect.empty() && expect != "100-continue") return Refuse(417, "only Expect: 100-continue is understood");
    continueDue_ = !expect.empty() && framing_ != Framing::kNone;
    return state_;
}

// Decodes whole chunks off the front of chunked_. An unfinished one stays there and is read again
// from its size line on the next call.
RequestReader::State RequestReader::ReadChunks() {
    for (;;) {
        const std::size_t end = chunked_.find("\r\n");
        if (end == std::string::npos) {
            if (chunked_.size() > kMaxChunkLine) return Refuse(400, "a chunk's size line is too long");
            return state_;
        }
        if (trailer_) {
            // Trailer fields are read and dropped; the blank line ends the body.
            if (end == 0) return state_ = State::kComplete;
            chunked_.erase(0, end + 2);
            continue;
        }
        const std::string_view line(chunked_.data(), end);
        std::size_t digits = 0;
        while (digits < line.size() && std::isxdigit(static_cast<unsigned char>(line[digits]))) ++digits;
        const std::string_view extension = Trimmed(line.substr(digits));
        // Eight hexadecimal digits fit 32 bits, so the conversion cannot overflow. "1A;x=1" has
        // two digits and gives 26; "1A x" is refused, as what follows the size must start with a
        // semicolon.
        if (digits == 0 || digits > 8 || (!extension.empty() && extension.front() != ';')) {
            return Refuse(400, "a chunk's size is not a hexadecimal number");
        }
        std::size_t size = 0;
        std::from_chars(line.data(), line.data() + digits, size, 16);
        // The announced size is judged before its data arrives. body_ never exceeds the limit, so
        // the difference cannot wrap.
        if (size > kMaxRequestBody - body_.size()) {
            return Refuse(413, "the body is larger than " + std::to_string(kMaxRequestBody / 1024) + " KiB");
        }
        if (size == 0) {
            chunked_.erase(0, end + 2);
            trailer_ = true;
            continue;
        }
        // The chunk is taken only with its closing line end: "5", its line end, "hello" and
        // another line end need 1 + 2 + 5 + 2 = 10 bytes.
        if (chunked_.size() < end + 2 + size + 2) return state_;
        if (chunked_.compare(end + 2 + size, 2, "\r\n") != 0) return Refuse(400, "a chunk does not end where its size says");
        body_.append(chunked_, end + 2, size);
        chunked_.erase(0, end + 2 + size + 2);
    }
}

std::string RequestReader::Plain() const {
    std::string out = method_ + " " + target_ + " " + version_ + "\r\n";
    for (const auto& [name, value] : headers_) {
        // No accept-encoding: the page is on this machine, where compressing
        // a reply (httplib's brotli at its best) costs far more than sending it.
        if (name == "content-length" || name == "transfer-encoding" || name == "expect" || name == "connection" ||
            name == "keep-alive" || name == "te" || name == "trailer" || name == "upgrade" ||
            name == "accept-encoding") {
            continue;
        }
        out += name + ": " + value + "\r\n";
    }
    const bool carriesBody = method_ == "POST" || method_ == "PUT" || method_ == "PATCH" || method_ == "DELETE";
    // A POST without a body still states a length of 0, while a GET without one gets no length
    // header.
    if (carriesBody || !body_.empty()) out += "content-length: " + std::to_string(body_.size()) + "\r\n";
    return out + "connection: close\r\n\r\n" + body_;
}

}  // namespace calfirst_tool

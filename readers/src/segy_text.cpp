/*
 * Tells textual headers from other bytes and cleans them up. SegyTextEncoding counts how many
 * bytes are text in each encoding, and SegyCardImages uses its answer to choose the characters
 * that a card's start is compared with. TidySegyTextHeader and StartsWithEndText work on ASCII
 * only, so EBCDIC text has to be converted before it reaches them.
 */
#include "segy_text.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace calfirst_readers {
namespace {

constexpr std::size_t kTextHeaderSize = 3200;
constexpr std::size_t kCard = 80;

bool AsciiText(std::uint8_t c) { return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c < 0x7f); }

// Code page 037's blank, letters, digits and punctuation; line ends.
bool EbcdicText(std::uint8_t c) {
    const auto in = [c](int low, int high) { return c >= low && c <= high; };
    return c == 0x0d || c == 0x15 || c == 0x25 || c == 0x40 || in(0x4a, 0x50) || in(0x5a, 0x61) || in(0x6a, 0x6f) ||
           in(0x79, 0x7f) || in(0x81, 0x89) || in(0x91, 0x99) || in(0xa1, 0xa9) || in(0xc0, 0xc9) ||
           in(0xd0, 0xd9) || c == 0xe0 || in(0xe2, 0xe9) || in(0xf0, 0xf9);
}

// The few characters a card's start is told by, in either encoding.
struct CardCharacters {
    std::uint8_t c, blank, zero, one;
    bool Digit(std::uint8_t b) const { return b >= zero && b <= zero + 9; }
};
constexpr CardCharacters kAsciiCard{'C', ' ', '0', '1'};
constexpr CardCharacters kEbcdicCard{0xc3, 0x40, 0xf0, 0xf1};

}  // namespace

SegyText SegyTextEncoding(const std::uint8_t* text, std::size_t size, bool nulIsText) {
    std::size_t ascii = 0, ebcdic = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const bool nul = text[i] == 0 && nulIsText;
        ascii += nul || AsciiText(text[i]) ? 1 : 0;
        ebcdic += nul || EbcdicText(text[i]) ? 1 : 0;
    }
    const std::size_t needed = size * 9 / 10;
    // With no bytes, needed is 0 and the ASCII test below would pass, so empty input is answered
    // first.
    if (size == 0) return SegyText::kNone;
    // A tie goes to ASCII, as for a header of NULs with nulIsText, where both counts equal size.
    if (ascii >= needed && ascii >= ebcdic) return SegyText::kAscii;
    if (ebcdic >= needed) return SegyText::kEbcdic;
    return SegyText::kNone;
}

bool SegyCardImages(const std::uint8_t* data, std::size_t size) {
    size = std::min(size, kTextHeaderSize);
    if (size < kCard) return false;
    const SegyText encoding = SegyTextEncoding(data, size, false);
    if (encoding == SegyText::kNone) return false;
    const CardCharacters& is = encoding == SegyText::kAscii ? kAsciiCard : kEbcdicCard;
    for (std::size_t at = 0; at < size; at += kCard) {
        if (data[at] != is.c) return false;
    }
    // Steps over at most two blanks or zeros to the card's number: "C 1" stops at i = 2 and
    // passes, while "C 12" stops there too but fails on the digit after it. The 80-byte minimum
    // keeps data[i + 1] in range.
    std::size_t i = 1;
    while (i < 3 && (data[i] == is.blank || data[i] == is.zero)) ++i;
    return data[i] == is.one && !is.Digit(data[i + 1]);
}

std::string TidySegyTextHeader(const char* text) {
    std::string tidy;
    std::size_t kept = 0;
    for (std::size_t line = 0; line < kTextHeaderSize / kCard; ++line) {
        std::string row(text + kCard * line, kCard);
        for (char& c : row) {
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = ' ';
        }
        // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row
        // is erased.
        row.erase(row.find_last_not_of(' ') + 1);
        tidy += (line ? "\n" : "") + row;
        // Remembers where the last row with text ends, so blank rows between texts stay and only
        // the newlines after it are cut.
        if (!row.empty()) kept = tidy.size();
    }
    tidy.resize(kept);
    return tidy;
}

bool StartsWithEndText(const char* record, std::size_t size) {
    const std::string_view text(record, size);
    const std::size_t open = text.find_first_not_of(' ');
    // The npos test has to come first, since substr throws for a start beyond the text.
    if (open == std::string_view::npos || text.substr(open, 2) != "((") return false;
    const std::size_t close = text.find("))", open + 2);
    if (close == std::string_view::npos) return false;
    std::string name;
    for (char c : text.substr(open + 2, close - open - 2)) {
        if (c != ' ') name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name == "seg:endtext";
}

}  // namespace calfirst_readers

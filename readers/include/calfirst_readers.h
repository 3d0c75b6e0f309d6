// calfirst_readers: recorded waveforms read from SEG-2, SEG-Y and Seismic
// Unix (segyio), miniSEED (and the data records of full SEED volumes), sound
// files (libsndfile; MPEG audio through libmpg123), text and raw int16, the
// format recognised by content.
//
// Contract:
// - A reader hands over the samples as the file stores them (as double),
//   with the factor to the file's unit and the sample interval and delay
//   when the file gives them; it never scales or rounds.
// - The format is told from the first bytes (SEG-2, miniSEED and SEG-Y by
//   their headers, then text, then whatever libsndfile opens, then Seismic
//   Unix by its first trace headers); after that only
//   what the format needs is read: a file that no format claims costs its
//   first 64 KiB, whatever its size.
// - Any input gives traces or a ReadError: a malformed or hostile file is
//   never read outside its bytes, and never makes a reader allocate more
//   than its size calls for.
// - A file that ends early keeps the traces wholly inside it; each trace
//   it cuts off is a Trace with `error` set and no samples.
// - ReadError messages and trace errors name the format and the place (byte
//   offset, line and column), not the file, which the caller knows.
// - Every function may run on several threads at once.
#ifndef CALFIRST_READERS_H
#define CALFIRST_READERS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace calfirst_readers {

// Something worth telling about a trace that was read. The codes are
// stable; the messages are for people:
//   "truncated"      the file ends before the samples its header promises
//                    (a sound file): the trace is shorter than recorded
//   "noise-records"  miniSEED: bytes that are no data record (noise or
//                    padding records) were skipped
//   "trailing-bytes" miniSEED: bytes after the last record, too few for
//                    one, were left unread
//   "text-records"   miniSEED: records of text (a log channel) were skipped
//   "steim-integrity" miniSEED: a Steim record's last sample is not the one
//                    its frames end on (libmseed decodes it all the same)
//   "uneven-time"    text: the time column's steps differ by more than
//                    1 %, and their mean is taken as the interval
//   "unreadable-location"  SEG-2: SOURCE_LOCATION or RECEIVER_LOCATION is
//                    not one to three numbers; that position is unknown
//   "sample-count"   SEG-Y: the binary header and trace 0 give different
//                    sample counts; the message says which is read and why
//   "unreadable-time" SEG-2 ACQUISITION_DATE or ACQUISITION_TIME, or the
//                    SEG-Y trace header's time, is no date or time: the
//                    start time is unknown
//   "time-basis"     SEG-Y: the trace header's time is not UTC or GMT (local,
//                    GPS, other or not said): no start time is given
// Warnings about the file as a whole are on each of its traces.
struct Warning {
    std::string code;
    std::string message;
};

// Where a trace was shot and recorded, in metres, each coordinate only
// where the file gives it. z is as the file gives it for SEG-2 (the third
// number of SOURCE_LOCATION and RECEIVER_LOCATION) and a depth, positive
// down, for SEG-Y (minus the receiver group's elevation; the source's depth
// minus its surface elevation).
struct Position {
    std::optional<double> x, y, z;
    bool Known() const { return x || y || z; }
};

struct Geometry {
    Position source, receiver;
    // Source to receiver: SEG-Y's signed offset; for SEG-2 OffsetBetween
    // the positions.
    std::optional<double> offset;
    bool Known() const { return source.Known() || receiver.Known() || offset.has_value(); }
};

// The offset two positions give: the receiver's x less the source's when
// both give x alone, else the distance between them when both give the
// same coordinates; nothing otherwise, nor where the positions lie so far
// apart that it is no finite number.
std::optional<double> OffsetBetween(const Position& source, const Position& receiver);

// One trace as the file stores it.
struct Trace {
    std::vector<double> samples;            // as stored in the file
    // With ReadOptions::int16, instead of samples (then empty), where the
    // format stores whole numbers and every one is an int16 value.
    std::vector<std::int16_t> int16Samples;
    double unitsPerSample = 1.0;            // stored value times this is the file's unit
    std::optional<double> sampleInterval;   // seconds, when the file gives one
    double delay = 0.0;                     // seconds from time zero to sample 0
    // Time zero in UTC, microseconds since 1970-01-01T00:00:00Z, where the
    // file gives it: miniSEED the start of the trace's first record; SEG-2
    // ACQUISITION_DATE and ACQUISITION_TIME (which give no time zone: taken
    // as UTC); SEG-Y the trace header's year, day, hour, minute and second
    // when its time basis is GMT or UTC (else the warning "time-basis").
    std::optional<std::int64_t> startTime;
    std::string error;                      // set when this trace could not be read; no samples then
    std::vector<Warning> warnings;
    // What the file says about the trace, name and text as it gives them:
    // SEG-2 its free strings (the file's, then the trace's, which win);
    // miniSEED network, station, location, channel, quality (the codes
    // of the trace's records, "D" or "D, Q"), start_time, sample_rate; sound files format, encoding, channels, channel,
    // sample_rate; text column (from 1) and name (its header cell); SEG-Y
    // and Seismic Unix the fields of the binary and the trace header that
    // are not zero, by their Seismic Unix names (hns, format, tracl, sx,
    // scalco ...), and on the first trace the textual header as text
    // ("textual_header", its 80-column lines without trailing blanks).
    std::vector<std::pair<std::string, std::string>> headers;
    Geometry geometry;
};

// A malformed or unreadable input; the message names the place (byte offset,
// line) but not the file, which the caller adds.
class ReadError : public std::runtime_error {
public:
    explicit ReadError(const std::string& message) : std::runtime_error(message) {}
};

struct ReadOptions {
    bool raw = false;                  // headerless little-endian int16
    std::size_t samplesPerTrace = 0;   // raw only: cut into traces of this length
    // Text only, columns counted from 1: the column of times in seconds,
    // which gives the interval and delay and is no trace (without it, a
    // column headed "time" or "t" is taken); and the columns to read as
    // traces (empty: all others).
    std::optional<std::size_t> timeColumn;
    std::vector<std::size_t> columns;
    // Samples of integer formats (SEG-2, SEG-Y and Seismic Unix, miniSEED,
    // raw int16) that are all int16 values are decoded straight into
    // Trace::int16Samples rather than into doubles.
    bool int16 = false;
};

// Text of more columns than this is refused: as many traces as a SEG-2
// file holds at most.
constexpr std::size_t kMostTextColumns = 65535;

// A format calfirst reads. The formats are told apart by content in the
// order WaveformFormats gives them, save those read only when asked for.
struct WaveformFormat {
    const char* name;         // as errors name it: "SEG-2", "miniSEED", "sound file" ...
    const char* description;  // for help: the name and what of it is read
    bool byContent;           // false: read only when asked for (raw int16)
};
std::vector<WaveformFormat> WaveformFormats();

// The names, those told by content first: "SEG-2, miniSEED, ...; raw int16
// only when asked for", as the refusal of an unknown input gives them.
std::string WaveformFormatList();

// The traces of one input, in the file's order (damaged miniSEED records
// last). Throws ReadError with the format and place when the input cannot
// be read at all.
std::vector<Trace> ReadWaveform(const std::uint8_t* data, std::size_t size, const ReadOptions& options);
std::vector<Trace> ReadWaveform(const std::vector<std::uint8_t>& bytes, const ReadOptions& options);

// The file at path; "-" is standard input. An unreadable file is a
// ReadError with the system's reason.
std::vector<Trace> ReadWaveformFile(const std::string& path, const ReadOptions& options);

// A stream from its current position to its end (a pipe, a socket); the
// caller keeps it open.
std::vector<Trace> ReadWaveformStream(std::FILE* stream, const ReadOptions& options);

// Takes one trace of an input as soon as it is read.
using TraceSink = std::function<void(Trace&& trace)>;

// As above, but each trace goes to take once it is read, in the file's
// order, and is not kept. SEG-Y and Seismic Unix are read trace by trace,
// so that they hold one trace at a time, whatever the file's size; the
// other formats hand their traces over once the file is read. A ReadError
// may follow traces already taken: the rest of the input could not be
// read. What take throws passes through as it is.
void ReadWaveform(const std::uint8_t* data, std::size_t size, const ReadOptions& options, const TraceSink& take);
void ReadWaveformFile(const std::string& path, const ReadOptions& options, const TraceSink& take);
void ReadWaveformStream(std::FILE* stream, const ReadOptions& options, const TraceSink& take);

}  // namespace calfirst_readers

#endif

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "read_outcome.h"
#include "sound_file_reader.h"

namespace calfirst_readers {
namespace {

// A sound file as libsndfile itself writes it.
std::vector<std::uint8_t> Write(int format, int channels, const std::vector<double>& interleaved) {
    // Per process: the tests run side by side.
    const std::string path = ::testing::TempDir() + "calfirst_sound_file_test_" + std::to_string(getpid()) + ".snd";
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_command(file, SFC_SET_NORM_DOUBLE, nullptr, SF_FALSE);
    sf_writef_double(file, interleaved.data(), static_cast<sf_count_t>(interleaved.size()) / channels);
    sf_close(file);
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return bytes;
}

SoundFileResult Read(const std::vector<std::uint8_t>& bytes) {
    ByteSource source = ByteSource::OfMemory(bytes.data(), bytes.size());
    return ReadSoundFile(source);
}

TEST(SoundFileReader, Pcm16ChannelsAreTracesAsIs) {
    const std::vector<std::uint8_t> wav =
        Write(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, {1, -1, 32767, -32768, 100, 200});
    const SoundFileResult result = Read(wav);
    ASSERT_TRUE(result.traces.has_value()) << result.refusal;
    ASSERT_EQ(result.traces->size(), 2u);
    EXPECT_EQ((*result.traces)[0].samples, (std::vector<double>{1, 32767, 100}));
    EXPECT_EQ((*result.traces)[1].samples, (std::vector<double>{-1, -32768, 200}));
    EXPECT_DOUBLE_EQ(*(*result.traces)[0].sampleInterval, 1.0 / 8000);
}

TEST(SoundFileReader, HeadersTellFormatEncodingAndChannel) {
    using Headers = std::vector<std::pair<std::string, std::string>>;
    const SoundFileResult result = Read(Write(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, {1, -1, 2, -2}));
    ASSERT_TRUE(result.traces.has_value()) << result.refusal;
    EXPECT_EQ((*result.traces)[1].headers, (Headers{{"format", "WAV (Microsoft)"}, {"encoding", "Signed 16 bit PCM"},
                                                    {"channels", "2"}, {"channel", "1"}, {"sample_rate", "8000"}}));
}

TEST(SoundFileReader, OtherEncodingsAreNormalised) {
    const std::vector<std::uint8_t> flac = Write(SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, {4194304, -8388608});
    const SoundFileResult result = Read(flac);
    ASSERT_TRUE(result.traces.has_value()) << result.refusal;
    EXPECT_EQ((*result.traces)[0].samples, (std::vector<double>{0.5, -1.0}));
}

// libsndfile shortens a cut data chunk itself; the reader still says so.
TEST(SoundFileReader, FewerFramesThanTheHeaderSaysIsAWarning) {
    std::vector<double> frames(2000);
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<double>(i);
    for (int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
                       SF_FORMAT_WAV | SF_FORMAT_FLOAT}) {
        const std::vector<std::uint8_t> whole = Write(format, 2, frames);
        const SoundFileResult complete = Read(whole);
        ASSERT_TRUE(complete.traces.has_value()) << complete.refusal;
        EXPECT_TRUE(complete.traces->front().warnings.empty()) << format;
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
        const SoundFileResult result = Read(cut);
        ASSERT_TRUE(result.traces.has_value()) << result.refusal;
        ASSERT_EQ(result.traces->size(), 2u);
        EXPECT_LT(result.traces->front().samples.size(), 1000u);
        EXPECT_EQ(calfirst_readers_testing::WarningCodes(*result.traces), "truncated") << format;
        EXPECT_EQ((*result.traces)[1].warnings.size(), 1u);
    }
}

// What a call writes to standard error (libmpg123 writes there itself).
template <typename Call>
std::string StandardErrorOf(Call call) {
    std::fflush(stderr);
    std::FILE* captured = std::tmpfile();
    const int saved = dup(2);
    dup2(fileno(captured), 2);
    call();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::rewind(captured);
    std::string text;
    for (int c; (c = std::fgetc(captured)) != EOF;) text += static_cast<char>(c);
    std::fclose(captured);
    return text;
}

// libsndfile's own reading of the bytes, as the reader read them before it
// read MPEG audio itself: blocks of 16384 frames until one gives none.
std::vector<double> LibsndfileSamples(const std::vector<std::uint8_t>& bytes) {
    const std::string path = ::testing::TempDir() + "calfirst_mpeg_test_" + std::to_string(getpid()) + ".mp3";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<double> samples;
    if (file) {
        std::vector<double> block(std::size_t{16384} * static_cast<std::size_t>(info.channels));
        for (sf_count_t got; (got = sf_readf_double(file, block.data(), 16384)) > 0;) {
            samples.insert(samples.end(), block.begin(), block.begin() + got * info.channels);
        }
        sf_close(file);
    }
    std::remove(path.c_str());
    return samples;
}

// MPEG audio is read through libmpg123 itself, quiet, with the samples
// libsndfile gives, also of a stream damaged or cut short (where libsndfile
// let libmpg123 print its notes on standard error).
TEST(SoundFileReader, MpegAudioIsReadQuietlyAsLibsndfileReadsIt) {
    std::vector<double> wave(20000);
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = 10000 * std::sin(0.013 * static_cast<double>(i));
    const std::vector<std::uint8_t> mp3 = Write(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, wave);
    ASSERT_GT(mp3.size(), 2000u);
    std::vector<std::uint8_t> damaged = mp3;
    for (std::size_t i = 1000; i < 1500; ++i) damaged[i] = static_cast<std::uint8_t>(i * 7919u >> 3);
    const std::vector<std::uint8_t> cut(mp3.begin(), mp3.begin() + static_cast<long>(mp3.size() / 2));
    int noisy = 0;
    for (const std::vector<std::uint8_t>* bytes : {&mp3, static_cast<const std::vector<std::uint8_t>*>(&damaged), &cut}) {
        std::vector<double> expected;
        noisy += StandardErrorOf([&] { expected = LibsndfileSamples(*bytes); }).empty() ? 0 : 1;
        SoundFileResult result;
        EXPECT_EQ(StandardErrorOf([&] { result = Read(*bytes); }), "");
        ASSERT_TRUE(result.traces.has_value()) << result.refusal;
        ASSERT_EQ(result.traces->size(), 1u);
        const Trace& trace = result.traces->front();
        EXPECT_EQ(trace.samples, expected);
        EXPECT_EQ(trace.headers[0].second, "MPEG-1/2 Audio");
        EXPECT_EQ(trace.headers[1].second, "MPEG Layer III");
        EXPECT_DOUBLE_EQ(*trace.sampleInterval, 1.0 / 8000);
        EXPECT_EQ(calfirst_readers_testing::WarningCodes(*result.traces), bytes == &mp3 ? "" : "truncated");
    }
    EXPECT_GT(noisy, 0);  // libsndfile's way printed libmpg123's notes

    // A frame header and then no stream: refused with libmpg123's reason, quietly.
    std::vector<std::uint8_t> header(mp3.begin(), mp3.begin() + 4);
    header.resize(4000, 0);
    SoundFileResult refused;
    EXPECT_EQ(StandardErrorOf([&] { refused = Read(header); }), "");
    EXPECT_FALSE(refused.traces.has_value());
    EXPECT_EQ(refused.refusal.rfind("libmpg123: MPEG audio in which no frame gives a format: ", 0), 0u)
        << refused.refusal;
}

TEST(SoundFileReader, UnknownBytesAreRefusedWithTheReason) {
    const std::vector<std::uint8_t> junk(64, 0x01);
    const SoundFileResult result = Read(junk);
    EXPECT_FALSE(result.traces.has_value());
    EXPECT_FALSE(result.refusal.empty());
}

}  // namespace
}  // namespace calfirst_readers

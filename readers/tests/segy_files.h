// The SEG-Y and Seismic Unix files that write_segy.py writes for the tests
// (with segyio, under Debian's interpreter), made once per test process in
// a folder of their own and removed at its end: its own files, and Peer()
// the copies and twins of the peer files in tests/fixtures/segyio.
#ifndef CALFIRST_READERS_TESTS_SEGY_FILES_H
#define CALFIRST_READERS_TESTS_SEGY_FILES_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace calfirst_readers_testing {

class SegyFiles {
public:
    static const SegyFiles& Get() {
        static const SegyFiles files("");
        return files;
    }
    static const SegyFiles& Peer() {
        static const SegyFiles files("--peer");
        return files;
    }
    std::string operator/(const std::string& name) const { return (folder_ / name).string(); }
    std::vector<std::uint8_t> Bytes(const std::string& name) const {
        std::ifstream in(folder_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    explicit SegyFiles(const std::string& option)
        : folder_(std::filesystem::path(::testing::TempDir()) /
                  ("calfirst_segy_files_" + std::to_string(getpid()) + (option.empty() ? "" : "_peer"))) {
        const std::string command = std::string(CALFIRST_DEBIAN_PYTHON) + " -W ignore '" + CALFIRST_SEGY_WRITER +
                                    "' " + option + " '" + folder_.string() + "'";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
    }
    ~SegyFiles() { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
};

// What write_segy.py writes into the format files: sample i of trace t.
inline double SegySample(int t, int i, int format) {
    const double v = ((i % 17) - 8) * (t + 1) * 4;
    return format == 1 || format == 5 ? v + 0.25 : v;
}

}  // namespace calfirst_readers_testing

#endif

// Writes one seed file of a fuzz target's starting corpus.
#ifndef CALFIRST_FUZZ_SEED_FILE_H
#define CALFIRST_FUZZ_SEED_FILE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace calfirst_fuzz {

inline bool WriteSeedFile(const std::string& dir, const std::string& name,
                          const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace calfirst_fuzz

#endif

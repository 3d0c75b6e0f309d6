// Writing the seed files of a fuzz target's starting corpus.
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

// The main of a seed writer: OUTPUT_DIR from the command line; exit 0 when
// writeSeeds wrote every seed there, 1 when it could not, 2 on bad usage.
inline int RunSeedWriter(int argc, char** argv, bool (*writeSeeds)(const std::string& dir)) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    if (!writeSeeds(argv[1])) {
        std::fprintf(stderr, "cannot write the seeds to %s\n", argv[1]);
        return 1;
    }
    return 0;
}

}  // namespace calfirst_fuzz

#endif

/*
 * Turns input paths into distinct, plain file stems, and a stem with a trace number into a plot's
 * file name.
 */
#include "picking/plots/plot_names.h"

#include <cstdio>
#include <filesystem>
#include <set>

namespace calfirst_picking {

std::vector<std::string> PlotStems(const std::vector<std::string>& paths) {
    std::vector<std::string> stems;
    std::set<std::string> used;
    for (const std::string& path : paths) {
        std::string stem = path == "-" ? "stdin" : std::filesystem::path(path).filename().string();
        // This works byte by byte, so a character encoded in several bytes becomes several
        // underscores.
        for (char& c : stem) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                               (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
            if (!plain) c = '_';
        }
        if (stem.empty()) stem = "input";
        std::string unique = stem;
        // Suffixed names are entered in the set too: the inputs "a", "a", "a-2" give "a", "a-2",
        // "a-2-2".
        for (int n = 2; used.count(unique); ++n) unique = stem + "-" + std::to_string(n);
        used.insert(unique);
        stems.push_back(unique);
    }
    return stems;
}

std::string PlotFileName(const std::string& stem, std::size_t trace, const std::string& extension) {
    char number[32];
    // Four digits is a minimum width; larger numbers are printed in full.
    std::snprintf(number, sizeof number, "%04zu", trace);
    return stem + "-trace" + number + "." + extension;
}

}  // namespace calfirst_picking

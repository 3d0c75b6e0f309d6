/*
 * Flattens the arguments into one list in their order, recording a directory's failure in its
 * entry instead of throwing, so that the remaining arguments are still expanded.
 */
#include "picking/input_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace calfirst_picking {

std::vector<InputFile> ExpandInputs(const std::vector<std::string>& arguments) {
    std::vector<InputFile> inputs;
    for (const std::string& argument : arguments) {
        std::error_code error;
        // A path that does not exist also passes through here, with no error set.
        if (!fs::is_directory(argument, error)) {
            inputs.push_back({argument, {}});
            continue;
        }
        std::vector<std::string> files;
        for (fs::directory_iterator it(argument, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            std::error_code typeError;
            if (name.empty() || name.front() == '.' || !it->is_regular_file(typeError)) continue;
            files.push_back(it->path().string());
        }
        // A listing that breaks off midway yields only the error; the files gathered so far are
        // dropped.
        if (error) {
            inputs.push_back({argument, error.message()});
        } else if (files.empty()) {
            inputs.push_back({argument, "directory holds no files"});
        } else {
            // Directory order is unspecified. Names sort as text, so shot10 comes before shot2.
            std::sort(files.begin(), files.end());
            for (std::string& file : files) inputs.push_back({std::move(file), {}});
        }
    }
    return inputs;
}

}  // namespace calfirst_picking

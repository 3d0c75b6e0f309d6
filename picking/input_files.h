// Expands the command line's files and directories into input files.
#ifndef CALFIRST_PICKING_INPUT_FILES_H
#define CALFIRST_PICKING_INPUT_FILES_H

#include <string>
#include <vector>

namespace calfirst_picking {

struct InputFile {
    std::string path;
    std::string error;  // set when the argument already failed (an empty directory)
};

// A directory stands for the regular files directly in it, by name, hidden
// ones left out; other arguments stay as given, in order.
std::vector<InputFile> ExpandInputs(const std::vector<std::string>& arguments);

}  // namespace calfirst_picking

#endif

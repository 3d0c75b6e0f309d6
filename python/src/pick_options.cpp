#include "pick_options.h"

#include <pybind11/stl.h>

#include <optional>
#include <string>

#include "picking/sample_window.h"

namespace calfirst_python {

calfirst_picking::PickOptions PickOptionsOf(const pybind11::dict& keywords) {
    calfirst_picking::PickOptions options;
    if (const auto window = keywords["window"].cast<std::optional<std::string>>()) {
        std::string why;
        options.window = calfirst_picking::ParseWindowSpec(*window, &why);
        if (!options.window) throw pybind11::value_error("window " + *window + ": " + why);
    }
    options.minSnrDb = keywords["min_snr"].cast<std::optional<double>>();
    // No output of the package prints why a trace was rejected: its
    // explanations have their own words.
    options.why = false;
    return options;
}

}  // namespace calfirst_python

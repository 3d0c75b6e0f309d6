// The tool's --window and --min-snr from the Python layer's keywords.
#ifndef CALFIRST_PYTHON_PICK_OPTIONS_H
#define CALFIRST_PYTHON_PICK_OPTIONS_H

#include <pybind11/pybind11.h>

#include "picking/pick.h"

namespace calfirst_python {

// keywords["window"] (None or the tool's START:END) and keywords["min_snr"]
// (None or decibels, checked by the Python layer); a window the tool would
// refuse raises ValueError.
calfirst_picking::PickOptions PickOptionsOf(const pybind11::dict& keywords);

}  // namespace calfirst_python

#endif

// The kernel sets a test or benchmark runs on: the one CALFIRST_KERNELS
// forces (picking/kernel_choice.h), or the library's default, and every
// available set where none is forced. A set that cannot be run ends the
// program with a message.
#ifndef CALFIRST_TESTING_KERNEL_CHOICE_H
#define CALFIRST_TESTING_KERNEL_CHOICE_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../picking/kernel_choice.h"
#include "numeric/kernel_set.h"

namespace calfirst_testing {

using calfirst_picking::ForcedKernelSetName;
using calfirst_picking::KernelSetNames;

// The set CALFIRST_KERNELS names, or the default.
inline const calfirst::KernelSet& ChosenKernelSet() {
    std::string error;
    const calfirst::KernelSet* set = calfirst_picking::ChooseKernelSet(&error);
    if (set == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(2);
    }
    return *set;
}

// The sets to hold against each other: the forced one alone, or every
// available set, narrowest first.
inline std::vector<const calfirst::KernelSet*> KernelSetsToRun() {
    if (ForcedKernelSetName() != nullptr) return {&ChosenKernelSet()};
    std::vector<const calfirst::KernelSet*> sets;
    for (const calfirst::KernelSet& set : calfirst::KernelSets()) {
        if (calfirst::IsAvailable(set)) sets.push_back(&set);
    }
    return sets;
}

}  // namespace calfirst_testing

#endif

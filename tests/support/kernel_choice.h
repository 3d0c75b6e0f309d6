// The kernel sets a test or benchmark runs on. CALFIRST_KERNELS names one
// set of the registry (numeric/kernel_set.h) to force it; without it the
// library's default is used and every available set is iterated. A name
// the registry does not know, or a set this processor cannot run, ends the
// program with a message: a forced run never runs on another set than the
// one asked for. Every set gives the same bytes, so the choice changes no
// record, only the speed.
#ifndef CALFIRST_TESTING_KERNEL_CHOICE_H
#define CALFIRST_TESTING_KERNEL_CHOICE_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "numeric/kernel_set.h"

namespace calfirst_testing {

inline const char* ForcedKernelSetName() {
    const char* name = std::getenv("CALFIRST_KERNELS");
    return name != nullptr && *name != '\0' ? name : nullptr;
}

// The names of the sets this build has, for messages.
inline std::string KernelSetNames() {
    std::string names;
    for (const calfirst::KernelSet& set : calfirst::KernelSets()) {
        if (!names.empty()) names += ", ";
        names += set.name;
    }
    return names;
}

// The set CALFIRST_KERNELS names, or the default.
inline const calfirst::KernelSet& ChosenKernelSet() {
    const char* name = ForcedKernelSetName();
    if (name == nullptr) return calfirst::DefaultKernelSet();
    const calfirst::KernelSet* set = calfirst::FindKernelSet(name);
    if (set == nullptr) {
        std::fprintf(stderr, "CALFIRST_KERNELS=%s: no such kernel set; this build has %s\n", name,
                     KernelSetNames().c_str());
        std::exit(2);
    }
    if (!calfirst::IsAvailable(*set)) {
        std::fprintf(stderr, "CALFIRST_KERNELS=%s: this processor lacks %s\n", name,
                     set->features);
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

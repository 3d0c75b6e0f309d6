// The kernel set a run is asked for by name: CALFIRST_KERNELS names one
// set of the library's registry (numeric/kernel_set.h) to force it, for
// the tool, the tests and the benchmarks alike; without it the library's
// default, the widest this processor has. A name the registry does not
// know, or a set this processor cannot run, is refused, so that a forced
// run never runs on another set than the one asked for. Every set gives
// the same bytes: the choice is one of speed alone. Header-only, so that
// the library's own tests share it without the picking layer.
#ifndef CALFIRST_PICKING_KERNEL_CHOICE_H
#define CALFIRST_PICKING_KERNEL_CHOICE_H

#include <cstdlib>
#include <string>

#include "numeric/kernel_set.h"

namespace calfirst_picking {

constexpr const char* kKernelsVariable = "CALFIRST_KERNELS";

// The name CALFIRST_KERNELS gives, or null.
inline const char* ForcedKernelSetName() {
    const char* name = std::getenv(kKernelsVariable);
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

// The set CALFIRST_KERNELS names, or the default; null, with *error saying
// why, where it names a set this build lacks or this processor cannot run.
inline const calfirst::KernelSet* ChooseKernelSet(std::string* error) {
    const char* name = ForcedKernelSetName();
    if (name == nullptr) return &calfirst::DefaultKernelSet();
    const calfirst::KernelSet* set = calfirst::FindKernelSet(name);
    const std::string asked = std::string(kKernelsVariable) + "=" + name + ": ";
    if (set == nullptr) {
        *error = asked + "no such kernel set; this build has " + KernelSetNames();
        return nullptr;
    }
    if (!calfirst::IsAvailable(*set)) {
        *error = asked + "this processor lacks " + set->features;
        return nullptr;
    }
    return set;
}

}  // namespace calfirst_picking

#endif

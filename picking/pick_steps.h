// The steps of a trace's pick, shared by PickTrace, which analyses one
// trace at a time, and TracePicker (trace_picker.h), which analyses the
// traces of a batch at once: the stretch to analyse first, the pick made of
// an analysis, the other aimed windows of --window auto, and the grades and
// warnings of the pick chosen.
#ifndef CALFIRST_PICKING_PICK_STEPS_H
#define CALFIRST_PICKING_PICK_STEPS_H

#include <optional>
#include <string>
#include <vector>

#include "calfirst_account.hpp"
#include "picking/pick.h"

namespace calfirst_picking {

// A stretch of a trace to analyse, and why that one.
struct PickPlan {
    SampleRange range;
    const char* source = kWholeTrace;
    std::string reason;
};

// The stretch the options ask for first. Nothing for a given window that
// holds none of the trace, with *error saying why.
std::optional<PickPlan> FirstPlan(const Int16Samples& trace, const std::optional<LocatedArrival>& located,
                                  const PickOptions& options, std::string* error);

// A pick before its grades and warnings.
struct Analysis {
    TracePick pick;
    bool underSampled = false;  // some accepted candidate's half-wave is
};

// The pick of the analysis of trace[plan.range) from its record and account,
// whose indices are those of the range, in the whole trace's numbering, with
// the words options asks for. withWords: the account holds its words
// (ExplainCalFirst's); else they are built from its facts.
Analysis Interpret(const Int16Samples& trace, const PickPlan& plan, const CalFirstResult& record, bool reported,
                   const calfirst::AnalysisAccount& a, bool withWords, const PickOptions& options);

// --window auto: the windows to try where the first aimed one's pick lies
// more than half a period from the located arrival (half, twice and four
// times its width, and the whole trace), in the order they are tried, each
// different from those before; none where it does not, and for other
// windows.
std::vector<PickPlan> OtherAimedPlans(const Analysis& first, const Int16Samples& trace,
                                      const std::optional<LocatedArrival>& located, const PickOptions& options);

// Of the analyses of the other aimed windows, taken in their order, whether
// `next` replaces the best so far: its pick lies nearer the located arrival.
bool Nearer(const Analysis& next, const Analysis& best, const LocatedArrival& located);

// The pick as PickTrace returns it: the located arrival, each slot's grade
// and uncertainty, and the warnings added to *warnings when it is given.
TracePick CompletePick(Analysis analysis, const Int16Samples& trace, const std::optional<LocatedArrival>& located,
                       const PickOptions& options, std::vector<calfirst_readers::Warning>* warnings);

}  // namespace calfirst_picking

#endif

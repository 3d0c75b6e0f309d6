// How close the picks come to known onsets: the library on the whole record
// and on a window around the arrival, and the STA/LTA and AIC pickers of
// reference_pickers.cpp on the library's own frame, over generated arrivals
// of the lengths, periods, noise levels and onset positions that recorded
// traces have; then one real shot against a hand pick. Errors are in frame
// samples of the whole record (its stride of host samples), so that the
// pickers compare on one scale. Prints Markdown tables.
//
// Usage: calfirst_accuracy [SHOT.seg2 HAND_PICK]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "calfirst.h"
#include "calfirst_readers.h"
#include "calfirst_account.hpp"
#include "picking/int16_fit.h"
#include "picking/pick.h"
#include "reference_pickers.h"
#include "picking/short_pretrigger.h"
#include "synthetic_waveform.h"

namespace {

using calfirst_testing::ArrivalSpec;
using Samples = std::vector<std::int16_t>;

constexpr int kFrame = 512;
constexpr int kStaLtaShort = 5, kStaLtaLong = 50;
constexpr float kStaLtaTrigger = 3.0f;

int StrideOf(std::size_t length) { return length > kFrame ? static_cast<int>(length / kFrame) : 1; }

struct Case {
    ArrivalSpec spec;
    double noiseRatio;  // peak-to-peak noise over the first half-wave's amplitude
    // A slower, stronger train after the first (ground roll), where there is one.
    std::optional<ArrivalSpec> later;
};

// The case's samples: its arrival, and its later train added.
Samples SamplesOf(const Case& c) {
    Samples x = calfirst_testing::MakeArrival(c.spec);
    if (!c.later) return x;
    const Samples roll = calfirst_testing::MakeArrival(*c.later);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = calfirst_testing::ClampToInt16(double(x[i]) + roll[i]);
    return x;
}

// The grid: host periods are fixed, so longer records see them through a
// coarser stride, as a longer recording of the same wavelet does.
std::vector<Case> MakeCases() {
    std::vector<Case> cases;
    std::uint32_t seed = 1;
    for (int length : {512, 1024, 2048, 4096, 16384})
        for (double period : {12.0, 24.0, 48.0, 96.0, 192.0})
            for (double noiseRatio : {0.02, 0.1, 0.3, 0.6})
                for (double position : {0.04, 0.1, 0.25, 0.5, 0.75})
                    for (int repeat = 0; repeat < 4; ++repeat) {
                        ArrivalSpec s;
                        s.length = length;
                        s.onset = static_cast<int>(position * length) + repeat;
                        // Fewer than two periods after the onset is no arrival to pick.
                        if (length - s.onset < 2 * period) continue;
                        s.period = period;
                        s.amplitude = 8000.0;
                        s.damping = 0.5 / period;
                        s.noise = noiseRatio * s.amplitude;
                        s.polarity = (repeat & 1) ? -1 : 1;
                        s.seed = seed++;
                        cases.push_back({s, noiseRatio, std::nullopt});
                    }
    return cases;
}

// Field-like arrivals: every parameter drawn at random, the wavelet's period
// in host samples whatever the record's length, as a fixed sampling rate
// records it, and in three records of ten a slower train up to four times
// as strong some periods after the first (ground roll). Different seeds
// give different arrivals; the rules of --window auto and the grades were
// tuned on seed kTuningSeed only.
constexpr std::uint32_t kTuningSeed = 1001;
constexpr std::uint32_t kCheckSeed = 2002;
constexpr int kFieldCases = 2000;

std::vector<Case> MakeFieldCases(std::uint32_t seed, int count) {
    calfirst_testing::Xorshift32 rng(seed);
    const auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (rng.Centred() + 0.5); };
    const auto logUniform = [&](double lo, double hi) { return std::exp(uniform(std::log(lo), std::log(hi))); };
    std::vector<Case> cases;
    while (static_cast<int>(cases.size()) < count) {
        ArrivalSpec s;
        s.length = static_cast<int>(logUniform(512, 16384));
        s.period = logUniform(8, 200);
        s.onset = static_cast<int>(uniform(0.04, 0.75) * s.length);
        if (s.length - s.onset < 2 * s.period) continue;
        s.amplitude = logUniform(1000, 20000);
        s.damping = logUniform(0.3, 3.0) / s.period;  // amplitude lost per period: e^-0.3 to e^-3
        const double noiseRatio = logUniform(0.003, 0.5);
        s.noise = noiseRatio * s.amplitude;
        s.offset = uniform(-1000, 1000);
        s.polarity = rng.Next() & 1 ? -1 : 1;
        s.seed = rng.Next();
        std::optional<ArrivalSpec> later;
        if (uniform(0, 1) < 0.3) {
            ArrivalSpec roll = s;
            roll.onset = s.onset + static_cast<int>(uniform(3, 20) * s.period);
            roll.period = s.period * uniform(4, 10);
            roll.amplitude = s.amplitude * uniform(1.5, 4);
            roll.damping = uniform(0.1, 0.5) / roll.period;
            roll.noise = 0.0;
            roll.offset = 0.0;
            if (roll.onset < s.length) later = roll;
        }
        cases.push_back({s, noiseRatio, later});
    }
    return cases;
}

std::optional<int> Library(const Samples& x) {
    CalFirstResult record{};
    if (!ZUXCalFirst(x.data(), static_cast<std::int32_t>(x.size()), &record)) return std::nullopt;
    return record.onsetIndex[0];
}

// The --window a user would give around a known arrival: a frame's length or
// twelve periods, whichever is longer, a third of it before the arrival,
// moved inside the record.
std::pair<int, int> WindowAround(int onset, double period, int length) {
    const int width = std::min(length, std::max(kFrame, static_cast<int>(12 * period)));
    const int begin = std::clamp(onset - width / 3, 0, length - width);
    return {begin, begin + width};
}

// Through the tool's --window auto.
std::optional<int> LibraryAuto(const Samples& x) {
    calfirst_picking::Int16Trace trace;
    trace.samples = x;
    calfirst_picking::PickOptions options;
    options.window.emplace().automatic = true;
    const calfirst_picking::TracePick pick = calfirst_picking::PickTrace(trace, options);
    if (!pick.accepted || pick.slots.empty() || pick.slots[0].slot != 0) return std::nullopt;
    return pick.slots[0].onsetIndex;
}

// Through the tool's --window, as `calfirst --window BEGIN:END` runs it.
std::optional<int> LibraryInWindow(const Samples& x, int onset, double period) {
    const auto [begin, end] = WindowAround(onset, period, static_cast<int>(x.size()));
    calfirst_picking::Int16Trace trace;
    trace.samples = x;
    calfirst_picking::PickOptions options;
    calfirst_picking::WindowSpec& window = options.window.emplace();
    window.start = {calfirst_picking::WindowEnd::Kind::kSample, static_cast<double>(begin)};
    window.end = {calfirst_picking::WindowEnd::Kind::kSample, static_cast<double>(end)};
    const calfirst_picking::TracePick pick = calfirst_picking::PickTrace(trace, options);
    if (!pick.accepted || pick.slots.empty() || pick.slots[0].slot != 0) return std::nullopt;
    return pick.slots[0].onsetIndex;
}

// The samples the library analyses: every stride-th, at most one frame.
std::vector<float> FrameOf(const Samples& x) {
    const int stride = StrideOf(x.size());
    const int count = std::min<int>(kFrame, static_cast<int>(x.size()));
    std::vector<float> frame(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) frame[i] = x[static_cast<std::size_t>(i) * stride];
    return frame;
}

std::optional<int> StaLta(const Samples& x) {
    const std::vector<float> frame = FrameOf(x);
    const int i = calfirst_bench::StaLtaPick(frame.data(), static_cast<int>(frame.size()), kStaLtaShort,
                                             kStaLtaLong, kStaLtaTrigger);
    if (i < 0) return std::nullopt;
    return i * StrideOf(x.size());
}

std::optional<int> Aic(const Samples& x) {
    const std::vector<float> frame = FrameOf(x);
    return calfirst_bench::AicPick(frame.data(), static_cast<int>(frame.size())) * StrideOf(x.size());
}

// As AIC is used after a trigger: on the frame from its start to half a long
// window past the STA/LTA trigger, so that the arrival is the one change.
std::optional<int> AicAfterStaLta(const Samples& x) {
    const std::vector<float> frame = FrameOf(x);
    const int trigger = calfirst_bench::StaLtaPick(frame.data(), static_cast<int>(frame.size()), kStaLtaShort,
                                                   kStaLtaLong, kStaLtaTrigger);
    if (trigger < 0) return std::nullopt;
    const int end = std::min<int>(static_cast<int>(frame.size()), trigger + kStaLtaLong / 2);
    return calfirst_bench::AicPick(frame.data(), end) * StrideOf(x.size());
}

struct Method {
    const char* name;
    std::function<std::optional<int>(const Samples&, const ArrivalSpec&)> pick;
};

const std::vector<Method>& Methods() {
    static const std::vector<Method> methods = {
        {"library", [](const Samples& x, const ArrivalSpec&) { return Library(x); }},
        {"library, --window auto", [](const Samples& x, const ArrivalSpec&) { return LibraryAuto(x); }},
        {"library, --window around the arrival",
         [](const Samples& x, const ArrivalSpec& s) { return LibraryInWindow(x, s.onset, s.period); }},
        {"STA/LTA 5/50, trigger 3", [](const Samples& x, const ArrivalSpec&) { return StaLta(x); }},
        {"AIC on the frame", [](const Samples& x, const ArrivalSpec&) { return Aic(x); }},
        {"AIC up to the STA/LTA trigger", [](const Samples& x, const ArrivalSpec&) { return AicAfterStaLta(x); }},
    };
    return methods;
}

// One pick of one method: the signed error in frame samples, if it picked.
struct Outcome {
    std::optional<double> error;
    double halfPeriod;  // frame samples
};

struct Summary {
    std::size_t count = 0, picked = 0, within3 = 0, withinHalfPeriod = 0;
    std::vector<double> errors;  // absolute, of the picks
    std::vector<double> signedErrors;

    void Add(const Outcome& o) {
        ++count;
        if (!o.error) return;
        const double e = std::fabs(*o.error);
        ++picked;
        errors.push_back(e);
        signedErrors.push_back(*o.error);
        within3 += e <= 3.0;
        withinHalfPeriod += e <= o.halfPeriod;
    }
    double Percentile(double p) { return NearestRank(errors, p); }
    double SignedMedian() { return NearestRank(signedErrors, 0.5); }

    static double NearestRank(std::vector<double>& values, double p) {
        if (values.empty()) return NAN;
        std::sort(values.begin(), values.end());
        const std::size_t rank = static_cast<std::size_t>(std::ceil(p * values.size()));
        return values[std::max<std::size_t>(rank, 1) - 1];
    }
};

std::string Percent(std::size_t part, std::size_t whole) {
    char text[16];
    std::snprintf(text, sizeof text, "%.0f %%", whole ? 100.0 * part / whole : 0.0);
    return text;
}

std::string Number(double v) {
    if (std::isnan(v)) return "-";
    char text[16];
    std::snprintf(text, sizeof text, std::fabs(v) < 10 ? "%.1f" : "%.0f", v);
    return text;
}

struct Group {
    std::string label;
    std::function<bool(const Case&)> holds;
};

// Picked share, share within half a period and median error of every
// method, one row per group.
void PrintBreakdown(const char* title, const std::vector<Group>& groups, const std::vector<Case>& cases,
                    const std::vector<std::vector<Outcome>>& outcomes) {
    std::printf("\n%s (picked share, share within half a period, median error in frame samples)\n\n| %s | arrivals |",
                title, title);
    for (const Method& m : Methods()) std::printf(" %s |", m.name);
    std::printf("\n|---|---:|");
    for (std::size_t k = 0; k < Methods().size(); ++k) std::printf("---:|");
    std::printf("\n");
    for (const Group& g : groups) {
        std::vector<Summary> s(Methods().size());
        for (std::size_t c = 0; c < cases.size(); ++c)
            if (g.holds(cases[c]))
                for (std::size_t k = 0; k < s.size(); ++k) s[k].Add(outcomes[c][k]);
        if (s[0].count == 0) continue;
        std::printf("| %s | %zu |", g.label.c_str(), s[0].count);
        for (Summary& one : s)
            std::printf(" %s, %s, %s |", Percent(one.picked, one.count).c_str(),
                        Percent(one.withinHalfPeriod, one.count).c_str(), Number(one.Percentile(0.5)).c_str());
        std::printf("\n");
    }
}

double FramePeriod(const Case& c) { return c.spec.period / StrideOf(static_cast<std::size_t>(c.spec.length)); }
double PretriggerPeriods(const Case& c) { return c.spec.onset / c.spec.period; }

std::vector<Group> Bins(const std::vector<double>& edges, const std::function<double(const Case&)>& value) {
    std::vector<Group> groups;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const double lo = edges[i], hi = edges[i + 1];
        std::string label = std::isinf(hi) ? "at least " + Number(lo) : Number(lo) + " to " + Number(hi);
        groups.push_back({label, [=](const Case& c) { return value(c) >= lo && value(c) < hi; }});
    }
    return groups;
}

// What the analysis's account says of the cases: how often the tool's
// short-pretrigger warning speaks on rejected traces whose arrival lies
// before the interior and on the others, and how many far-off picks stand on
// the nominal period because none was measured.
void PrintAccount(const std::vector<Case>& cases) {
    std::size_t early = 0, earlyWarned = 0, inside = 0, insideWarned = 0, picked = 0, pickedWarned = 0;
    std::size_t farOff = 0, farOffNominal = 0;
    for (const Case& c : cases) {
        const Samples x = SamplesOf(c);
        const calfirst::AnalysisAccount account =
            calfirst::ExplainCalFirst(x.data(), static_cast<std::int32_t>(x.size()));
        const bool warned = calfirst_picking::ShortPretriggerMessage(account, std::nullopt).has_value();
        if (account.returned) {
            ++picked;
            pickedWarned += warned;
            if (std::abs(account.record.onsetIndex[0] - c.spec.onset) > c.spec.period / 2) {
                ++farOff;
                farOffNominal += account.periodSource == calfirst::PeriodSource::kNominal;
            }
        } else if (c.spec.onset / account.stride < account.ratioFirst) {
            ++early;
            earlyWarned += warned;
        } else {
            ++inside;
            insideWarned += warned;
        }
    }
    std::printf("\nThe tool's short-pretrigger warning: on %zu of %zu rejected arrivals that lie before the "
                "interior, %zu of %zu rejected ones inside it, %zu of %zu picked ones. Of the library's %zu "
                "picks more than half a period off, %zu stand on the nominal period.\n",
                earlyWarned, early, insideWarned, inside, pickedWarned, picked, farOff, farOffNominal);
}

// Every method on every case: the signed error of its pick in frame samples
// of the whole record, if it picked.
std::vector<std::vector<Outcome>> Run(const std::vector<Case>& cases) {
    std::vector<std::vector<Outcome>> outcomes;
    for (const Case& c : cases) {
        const Samples x = SamplesOf(c);
        const double stride = StrideOf(x.size());
        std::vector<Outcome> row;
        for (const Method& m : Methods()) {
            Outcome o{std::nullopt, c.spec.period / stride / 2.0};
            if (const std::optional<int> pick = m.pick(x, c.spec)) o.error = (*pick - c.spec.onset) / stride;
            row.push_back(o);
        }
        outcomes.push_back(row);
    }
    return outcomes;
}

void PrintTotals(const std::vector<std::vector<Outcome>>& outcomes) {
    std::vector<Summary> all(Methods().size());
    for (const std::vector<Outcome>& row : outcomes)
        for (std::size_t k = 0; k < all.size(); ++k) all[k].Add(row[k]);
    std::printf("| Picker | picked | median error | 90th percentile | within 3 samples | within half a period "
                "| median signed error |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    for (std::size_t k = 0; k < all.size(); ++k) {
        Summary& s = all[k];
        std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", Methods()[k].name,
                    Percent(s.picked, s.count).c_str(), Number(s.Percentile(0.5)).c_str(),
                    Number(s.Percentile(0.9)).c_str(), Percent(s.within3, s.count).c_str(),
                    Percent(s.withinHalfPeriod, s.count).c_str(), Number(s.SignedMedian()).c_str());
    }
}

// The grades of the tool's picks, on the whole trace and with --window
// auto: each grade's share of the picks, and the share within half a period
// of the true onset inside each.
void PrintGrades(const std::vector<Case>& cases) {
    std::printf("\nGrades of the first-arrival picks (share of the picks; within half a period of the true onset, "
                "in the grade), and the share within its uncertainty of the true onset\n\n"
                "| Picker | picks | good | fair | poor | within the uncertainty |\n|---|---:|---:|---:|---:|---:|\n");
    for (const bool aimed : {false, true}) {
        std::size_t picks = 0, count[3] = {}, within[3] = {}, inside = 0;
        for (const Case& c : cases) {
            calfirst_picking::Int16Trace trace;
            trace.samples = SamplesOf(c);
            calfirst_picking::PickOptions options;
            if (aimed) options.window.emplace().automatic = true;
            const calfirst_picking::TracePick pick = calfirst_picking::PickTrace(trace, options);
            if (!pick.accepted || pick.slots.empty() || pick.slots[0].slot != 0) continue;
            const auto g = static_cast<std::size_t>(pick.slots[0].grade);
            ++picks;
            ++count[g];
            const double error = std::abs(pick.slots[0].onsetIndex - c.spec.onset);
            within[g] += error <= c.spec.period / 2;
            inside += error <= pick.slots[0].uncertainty;
        }
        std::printf("| %s | %zu |", aimed ? "library, --window auto" : "library", picks);
        for (int g = 0; g < 3; ++g)
            std::printf(" %s; %s |", Percent(count[g], picks).c_str(), Percent(within[g], count[g]).c_str());
        std::printf(" %s |\n", Percent(inside, picks).c_str());
    }
}

void PrintGrid() {
    const std::vector<Case> cases = MakeCases();
    const std::vector<std::vector<Outcome>> outcomes = Run(cases);
    std::printf("%zu generated arrivals: records of 512 to 16,384 samples, periods of 12 to 192 host "
                "samples, noise of 2 to 60 %% of the first half-wave (peak to peak), onsets at 4 to 75 %% "
                "of the record. Errors in frame samples of the whole record; the shares within 3 samples "
                "and within half a period are of all arrivals.\n\n",
                cases.size());
    PrintTotals(outcomes);
    std::vector<Group> lengths;
    for (int n : {512, 1024, 2048, 4096, 16384})
        lengths.push_back({std::to_string(n) + " (stride " + std::to_string(StrideOf(n)) + ")",
                           [n](const Case& c) { return c.spec.length == n; }});
    PrintBreakdown("Record length", lengths, cases, outcomes);
    PrintBreakdown("Period in frame samples", Bins({0, 2, 6, 16, 40, INFINITY}, FramePeriod), cases, outcomes);
    std::vector<Group> noise;
    for (double r : {0.02, 0.1, 0.3, 0.6})
        noise.push_back({Number(100 * r) + " %", [r](const Case& c) { return c.noiseRatio == r; }});
    PrintBreakdown("Noise", noise, cases, outcomes);
    PrintBreakdown("Pre-trigger in periods", Bins({0, 1, 2, 3, 5, INFINITY}, PretriggerPeriods), cases, outcomes);
    PrintGrades(cases);
    PrintAccount(cases);
}

void PrintField(std::uint32_t seed, int count) {
    const std::vector<Case> cases = MakeFieldCases(seed, count);
    const std::vector<std::vector<Outcome>> outcomes = Run(cases);
    std::printf("\n%zu field-like arrivals of seed %u%s: every parameter drawn at random, records of 512 to "
                "16,384 samples, wavelet periods of 8 to 200 samples whatever the record's length, noise of "
                "0.3 to 50 %% of the first half-wave (peak to peak), onsets at 4 to 75 %% of the record.\n\n",
                cases.size(), seed, seed == kTuningSeed ? " (the seed the rules were tuned on)" : ", not tuned on");
    PrintTotals(outcomes);
    const auto length = [](const Case& c) { return static_cast<double>(c.spec.length); };
    PrintBreakdown("Record length", Bins({512, 1024, 2048, 4096, 8192, INFINITY}, length), cases, outcomes);
    const auto period = [](const Case& c) { return c.spec.period; };
    PrintBreakdown("Period in samples", Bins({8, 16, 32, 64, 128, INFINITY}, period), cases, outcomes);
    const auto noise = [](const Case& c) { return 100 * c.noiseRatio; };
    PrintBreakdown("Noise in %", Bins({0.3, 1, 3, 10, 30, INFINITY}, noise), cases, outcomes);
    PrintBreakdown("Pre-trigger in periods", Bins({0, 1, 2, 3, 5, INFINITY}, PretriggerPeriods), cases, outcomes);
    PrintGrades(cases);
}

void PrintShot(const char* path, int handPick) {
    const std::vector<calfirst_readers::Trace> traces = calfirst_readers::ReadWaveformFile(path, {});
    const calfirst_picking::Int16Trace trace = calfirst_picking::FitInt16(traces.at(0), std::nullopt, std::nullopt);
    const Samples& x = trace.samples;
    const double stride = StrideOf(x.size());
    std::printf("\nReal shot %s: %zu samples, stride %d, hand pick at host sample %d (frame sample %.2f)\n\n",
                path, x.size(), StrideOf(x.size()), handPick, handPick / stride);
    std::printf("| Picker | host sample | error in frame samples |\n|---|---:|---:|\n");
    ArrivalSpec known;
    known.onset = handPick;
    known.period = 40.0;  // of the first half-wave after the pick, read off the same plot
    for (const Method& m : Methods()) {
        const std::optional<int> pick = m.pick(x, known);
        if (pick)
            std::printf("| %s | %d | %+.2f |\n", m.name, *pick, (*pick - handPick) / stride);
        else
            std::printf("| %s | rejected | - |\n", m.name);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::uint32_t fieldSeed = kCheckSeed;
    if (argc >= 3 && std::string(argv[1]) == "--field-seed") {
        fieldSeed = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
        argc -= 2;
        argv += 2;
    }
    if (argc != 1 && argc != 3) {
        std::fprintf(stderr, "usage: %s [--field-seed N] [SHOT.seg2 HAND_PICK]\n", argv[0]);
        return 2;
    }
    PrintGrid();
    PrintField(fieldSeed, kFieldCases);
    if (argc == 3) {
        try {
            PrintShot(argv[1], std::atoi(argv[2]));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
            return 1;
        }
    }
    return 0;
}

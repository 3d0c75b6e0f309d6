#include "mseed_reader.h"

#include <libmseed.h>

#include <climits>
#include <memory>
#include <mutex>
#include <string>

namespace calfirst_tool {
namespace {

// libmseed 2 keeps its log settings and some decoder settings in globals, so
// every use goes through this lock.
std::mutex& LibraryLock() {
    static std::mutex lock;
    return lock;
}

std::string& LastDiagnostic() {
    static std::string text;
    return text;
}

void KeepDiagnostic(char* message) {
    LastDiagnostic() = message;
    while (!LastDiagnostic().empty() &&
           (LastDiagnostic().back() == '\n' || LastDiagnostic().back() == ' ')) {
        LastDiagnostic().pop_back();
    }
}

void IgnoreMessage(char*) {}

// Under the lock: the library prints nothing itself; its error text goes
// into the message of the ReadError instead.
void QuietLibrary() {
    static bool done = false;
    if (!done) ms_loginit(IgnoreMessage, nullptr, KeepDiagnostic, nullptr);
    done = true;
}

struct GroupDeleter {
    void operator()(MSTraceGroup* group) const { mst_freegroup(&group); }
};
// msr_parse fills the same record again and again.
struct ParsedRecord {
    MSRecord* record = nullptr;
    ~ParsedRecord() { msr_free(&record); }
};

Trace ToTrace(const MSTrace& source, std::size_t index) {
    Trace trace;
    if (source.samprate > 0.0) trace.sampleInterval = 1.0 / source.samprate;
    const std::size_t count = static_cast<std::size_t>(source.numsamples);
    trace.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        switch (source.sampletype) {
            case 'i': trace.samples[i] = static_cast<const std::int32_t*>(source.datasamples)[i]; break;
            case 'f': trace.samples[i] = static_cast<const float*>(source.datasamples)[i]; break;
            case 'd': trace.samples[i] = static_cast<const double*>(source.datasamples)[i]; break;
            default:
                throw ReadError("trace " + std::to_string(index) + " holds text records, not samples");
        }
    }
    return trace;
}

}  // namespace

bool LooksLikeMiniSeed(const std::uint8_t* data, std::size_t size) {
    if (size < 48) return false;
    const int length = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    std::lock_guard<std::mutex> hold(LibraryLock());
    QuietLibrary();
    return ms_detect(reinterpret_cast<const char*>(data), length) >= 0;
}

std::vector<Trace> ReadMiniSeed(const std::uint8_t* data, std::size_t size) {
    // The parser wants a writable buffer.
    std::string buffer(reinterpret_cast<const char*>(data), size);
    std::lock_guard<std::mutex> hold(LibraryLock());
    QuietLibrary();
    std::unique_ptr<MSTraceGroup, GroupDeleter> group(mst_initgroup(nullptr));
    ParsedRecord parsed;
    std::size_t offset = 0;
    while (offset < size) {
        LastDiagnostic().clear();
        const std::size_t left = size - offset;
        const int length = left > INT_MAX ? INT_MAX : static_cast<int>(left);
        const int status = msr_parse(&buffer[offset], length, &parsed.record, -1, 1, 0);
        if (status != MS_NOERROR || !parsed.record || parsed.record->reclen <= 0) {
            std::string what = status > 0 ? "record truncated, " + std::to_string(status) +
                                                " more bytes needed"
                                          : std::string(ms_errorstr(status));
            if (!LastDiagnostic().empty()) what += " (" + LastDiagnostic() + ")";
            throw ReadError("byte " + std::to_string(offset) + ": " + what);
        }
        if (!mst_addmsrtogroup(group.get(), parsed.record, 0, -1.0, -1.0)) {
            throw ReadError("byte " + std::to_string(offset) + ": record could not join a trace");
        }
        offset += static_cast<std::size_t>(parsed.record->reclen);
    }
    std::vector<Trace> traces;
    for (const MSTrace* trace = group->traces; trace; trace = trace->next) {
        traces.push_back(ToTrace(*trace, traces.size()));
    }
    return traces;
}

}  // namespace calfirst_tool

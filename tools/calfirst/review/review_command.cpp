#include "review/review_command.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "picking/output_file.h"
#include "review/review_loader.h"
#include "review/review_server.h"

namespace calfirst_tool {
namespace {

void Complain(const std::string& message) { std::fprintf(stderr, "calfirst review: %s\n", message.c_str()); }

// Blocks the stop signals in every thread from here on, so that only the
// waiting loop sees them.
sigset_t BlockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

int Serve(ReviewSession& session, int port) {
    const sigset_t signals = BlockStopSignals();
    const GateLimits limits;
    ReviewServer server(session, RandomToken(), BuiltInPage(), limits);
    try {
        server.Bind(port);
    } catch (const std::exception& error) {
        Complain(error.what());
        return 1;
    }
    if (server.workers() < limits.workers) {
        Complain("only " + std::to_string(server.workers()) + " of the " + std::to_string(limits.workers) +
                 " server threads could be started; " +
                 (server.workers() == 0 ? std::string("serving on the main thread alone")
                                        : "serving on " + std::to_string(server.workers())));
    }
    std::atomic<bool> quit{false};
    server.OnQuit([&] { quit = true; });
    std::printf("%s\n", server.Url().c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "calfirst review: %zu traces; picks go to %s on Save; Ctrl-C stops\n", session.size(),
                 session.picksPath().c_str());
    // Served on this thread, which needs none to be started and takes the
    // stop signals between its waits.
    const timespec now{0, 0};
    server.Serve([&] { return !quit && sigtimedwait(&signals, nullptr, &now) < 0; });
    server.Stop();
    const std::size_t unsaved = session.UnsavedCount();
    if (unsaved > 0) Complain(std::to_string(unsaved) + " unsaved change" + (unsaved == 1 ? "" : "s") + " discarded");
    return 0;
}

}  // namespace

std::string DefaultPicksPath(const std::string& firstArgument) {
    std::string base = firstArgument;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + ".picks.csv";
}

ReviewCommandLine::ReviewCommandLine()
    : app_("Picks every trace, then serves a page on 127.0.0.1 on which to check and correct the picks; "
           "Save writes them to the picks file.",
           "calfirst review") {
    app_.add_option("FILE", input_.arguments, "Waveform files; a directory stands for the files in it")->required();
    app_.add_option("--port", port_, "Port on 127.0.0.1 (default: a free one)")->check(CLI::Range(0, 65535))->type_name("N");
    app_.add_option("--picks", picksPath_, "Picks file, read first when it exists (default: beside the first FILE)")
        ->type_name("FILE");
    AddProfileAxisOption(app_, profileAxis_, "the section's traces");
    picking_.Add(app_, "read and pick");
}

int ReviewCommandLine::Run(int argc, char** argv) {
    try {
        app_.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app_.exit(error);
        return code == 0 ? 0 : 2;
    }
    ReviewInput input = input_;
    std::string geometryPath;
    if (const auto refused = picking_.Apply(input.batch, geometryPath)) {
        std::fprintf(stderr, "calfirst review: %s\nRun with --help for more information.\n", refused->c_str());
        return 2;
    }
    if (!geometryPath.empty()) {
        try {
            input.batch.geometry = std::make_shared<GeometryTable>(GeometryTable::Load(geometryPath));
            for (const std::string& warning : input.batch.geometry->warnings()) Complain(warning);
        } catch (const GeometryFileError& error) {
            Complain(error.what());
            return 1;
        }
    }
    std::string picksPath = picksPath_;
    if (BuiltInPage().empty()) {
        Complain("this calfirst was built without its review page (it needs Node.js and `npm ci` in tools/review-page)");
        return 1;
    }
    if (picksPath.empty()) picksPath = DefaultPicksPath(input.arguments.front());

    std::error_code missing;
    const std::filesystem::path folder = std::filesystem::absolute(picksPath).parent_path();
    if (!std::filesystem::is_directory(folder, missing)) {
        Complain("cannot save picks to " + picksPath + ": no folder " + folder.string());
        return 1;
    }
    std::vector<PickRow> existing;
    try {
        // Before an hour's review: saving there is possible, and what a save
        // killed part way left is cleared while no other run can be saving.
        const PicksFileLock lock(picksPath);
        { const OutputFile probe(picksPath); }
        if (const std::size_t stale = RemoveStaleTemporaries(picksPath)) {
            Complain("removed " + std::to_string(stale) + " temporary file" + (stale == 1 ? "" : "s") + " of " +
                     picksPath + " that an interrupted save left");
        }
        if (std::filesystem::exists(picksPath, missing)) existing = ReadPicksFile(picksPath);
    } catch (const std::runtime_error& error) {
        Complain(std::string(error.what()) + " (left as it is; give another --picks)");
        return 1;
    }
    LoadedTraces loaded = LoadTraces(input);
    for (const ReviewFile& file : loaded.files) {
        if (!file.error.empty()) Complain(file.path + ": " + file.error);
    }
    if (loaded.traces.empty()) {
        Complain("no trace to review");
        return 1;
    }
    ReviewSession session(std::move(loaded.files), std::move(loaded.traces), picksPath, existing,
                          ProfileAxisNamed(profileAxis_));
    for (const std::string& note : session.notes()) Complain(note);
    return Serve(session, port_);
}

}  // namespace calfirst_tool

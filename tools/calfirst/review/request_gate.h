// The review server's connections, before any handler sees them: one
// thread reads every request whole, within its limits and by a deadline,
// so that a client that sends slowly or too much holds no worker; complete
// requests go to a few workers, those that carry the run's token first.
#ifndef CALFIRST_TOOL_REVIEW_REQUEST_GATE_H
#define CALFIRST_TOOL_REVIEW_REQUEST_GATE_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "review/request_reader.h"

namespace calfirst_tool {

// The threads that answer requests, the gate's own aside: a few, for the
// page asks for little at once.
unsigned DefaultWorkers();

struct GateLimits {
    std::size_t connections = 128;  // open at once, all clients
    std::size_t perClient = 32;     // open at once from one address
    std::chrono::milliseconds request{5000};   // from the connection to the request's last byte
    std::chrono::milliseconds response{10000};  // to write the answer
    unsigned workers = DefaultWorkers();
};

// A request read whole: its connection, now blocking, and what it sent.
struct GateRequest {
    int fd = -1;
    std::string peer;  // address
    int peerPort = 0;
    std::string request;  // RequestReader::Plain()
    std::chrono::steady_clock::time_point deadline;  // for the answer
};

class RequestGate {
public:
    // `answer` runs on a worker, writes the response and returns; the gate
    // then closes the connection. `trusted` tells a request that goes ahead
    // of the others. Starts the workers that can be started.
    RequestGate(int listening, const GateLimits& limits, std::function<void(const GateRequest&)> answer,
                std::function<bool(const RequestReader&)> trusted);
    ~RequestGate();
    RequestGate(const RequestGate&) = delete;
    RequestGate& operator=(const RequestGate&) = delete;

    // The workers that could be started; with none, the gate's own thread
    // answers each request in turn.
    unsigned workers() const { return static_cast<unsigned>(workers_.size()); }

    // Accepts and reads until `keepGoing` says no (asked at least five times
    // a second) or Stop is called.
    void Run(const std::function<bool()>& keepGoing);
    // From any thread.
    void Stop();

private:
    struct Connection {
        int fd = -1;
        std::uint32_t client = 0;
        std::string peer;
        int peerPort = 0;
        std::chrono::steady_clock::time_point until;  // to finish reading, or draining
        RequestReader reader;
        std::size_t received = 0;
        bool draining = false;  // answered: read what is left until the client closes
        std::size_t drained = 0;
    };

    // False when no descriptor was left for a connection.
    bool Accept();
    // False when the connection is done with and closed.
    bool Read(Connection& connection);
    void Refuse(Connection& connection, int status, const std::string& why);
    void Drain(Connection& connection);
    void Close(int fd, std::uint32_t client);
    void Dispatch(Connection& connection);
    bool MakeRoom(std::uint32_t client);
    void Work();
    void Answer(const GateRequest& request);
    void Wake();

    int listening_;
    GateLimits limits_;
    std::function<void(const GateRequest&)> answer_;
    std::function<bool(const RequestReader&)> trusted_;
    int wake_[2] = {-1, -1};  // a pipe that interrupts the wait for sockets

    // The gate's own thread alone.
    std::vector<std::unique_ptr<Connection>> reading_;  // oldest first
    std::map<std::uint32_t, std::size_t> open_;  // by client: reading, queued, answered or draining

    // Shared with the workers.
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<GateRequest> trustedQueue_, otherQueue_;
    std::vector<std::pair<int, std::uint32_t>> answered_;  // back to the gate to drain
    std::map<int, std::uint32_t> clients_;  // by descriptor, while a worker has it
    std::size_t busyOthers_ = 0, othersAllowed_ = 0;  // the latter set once the workers are started
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace calfirst_tool

#endif

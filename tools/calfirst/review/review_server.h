// The review page's HTTP server: loopback only, one random token per run
// that the API wants in each request's Authorization header, the Host
// header checked against DNS rebinding, requests read whole within limits
// before httplib routes them.
#ifndef CALFIRST_TOOL_REVIEW_REVIEW_SERVER_H
#define CALFIRST_TOOL_REVIEW_REVIEW_SERVER_H

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "review/page_assets.h"
#include "review/request_gate.h"
#include "review/review_session.h"

namespace calfirst_tool {

// 32 random bytes as hexadecimal, from the system's random source.
std::string RandomToken();

class ReviewServer {
public:
    ReviewServer(ReviewSession& session, std::string token, std::vector<PageAsset> page,
                 const GateLimits& limits = {});
    ~ReviewServer();
    ReviewServer(const ReviewServer&) = delete;
    ReviewServer& operator=(const ReviewServer&) = delete;

    // Binds 127.0.0.1 on the port, or a free one for 0; returns the port and
    // starts the workers that can be started. Throws std::runtime_error
    // when the port cannot be had.
    int Bind(int port);
    // The workers that Bind could start.
    unsigned workers() const;

    // Serves on this thread until keepGoing says no or Stop is called.
    void Serve(const std::function<bool()>& keepGoing);
    // Serves on a thread of its own until Stop; call Bind first.
    void Start();
    // From any thread but a request's; also when the server never started.
    void Stop();

    // The address to open, token included.
    std::string Url() const;
    // Called on a request's thread when the page asks the run to end.
    void OnQuit(std::function<void()> quit) { quit_ = std::move(quit); }

private:
    class Router;

    void Route();
    void Answer(const GateRequest& request);
    bool HostAllowed(const std::string& host) const;
    bool TokenGiven(const std::string& authorization) const;
    bool OriginAllowed(const std::string& origin) const;

    ReviewSession& session_;
    std::string token_;
    std::vector<PageAsset> page_;
    GateLimits limits_;
    int port_ = 0;
    int listening_ = -1;
    std::function<void()> quit_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<RequestGate> gate_;
    std::thread thread_;
};

}  // namespace calfirst_tool

#endif

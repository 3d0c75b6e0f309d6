#include "review/review_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>

#include "review/review_api.h"

namespace calfirst_tool {
namespace {

constexpr const char* kJson = "application/json";

std::string Lowercase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Takes as long whatever the guess, so that timing tells nothing.
bool SameSecret(const std::string& given, const std::string& token) {
    if (given.size() != token.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < token.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    return difference == 0;
}

std::string Trim(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

void Send(httplib::Response& response, const ApiReply& reply) {
    response.status = reply.status;
    response.set_content(reply.body, kJson);
}

// What httplib reads and writes a request through: the request as the gate
// read it, and the connection, written to within the gate's deadline.
class GateStream final : public httplib::Stream {
public:
    explicit GateStream(const GateRequest& request) : request_(request) {}

    bool is_readable() const override { return read_ < request_.request.size(); }
    bool is_writable() const override { return WaitWritable(); }
    ssize_t read(char* ptr, std::size_t size) override {
        const std::size_t n = std::min(size, request_.request.size() - read_);
        std::copy_n(request_.request.data() + read_, n, ptr);
        read_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, std::size_t size) override {
        for (std::size_t done = 0; done < size;) {
            const ssize_t sent = send(request_.fd, ptr + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                done += static_cast<std::size_t>(sent);
                continue;
            }
            const bool again = sent < 0 && (errno == EINTR || ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitWritable()));
            if (!again) return -1;
        }
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = request_.peer;
        port = request_.peerPort;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_in local{};
        socklen_t size = sizeof local;
        getsockname(request_.fd, reinterpret_cast<sockaddr*>(&local), &size);
        char address[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &local.sin_addr, address, sizeof address);
        ip = address;
        port = ntohs(local.sin_port);
    }
    socket_t socket() const override { return request_.fd; }

private:
    bool WaitWritable() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(request_.deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd out{request_.fd, POLLOUT, 0};
        return poll(&out, 1, static_cast<int>(left.count())) > 0 && (out.revents & POLLOUT) != 0;
    }

    const GateRequest& request_;
    std::size_t read_ = 0;
};

}  // namespace

// httplib's routing and responses for the requests that the gate read:
// its request handling is open to a server class of one's own.
class ReviewServer::Router : public httplib::Server {
public:
    void Answer(httplib::Stream& stream) {
        bool closed = false;
        process_request(stream, true, closed, nullptr);
    }
};

std::string RandomToken() {
    std::random_device source;  // the kernel's random source on Linux
    std::string token;
    constexpr char kDigits[] = "0123456789abcdef";
    for (int word = 0; word < 8; ++word) {
        const std::uint32_t bits = source();
        for (int nibble = 0; nibble < 8; ++nibble) token += kDigits[(bits >> (4 * nibble)) & 0xF];
    }
    return token;
}

ReviewServer::ReviewServer(ReviewSession& session, std::string token, std::vector<PageAsset> page, const GateLimits& limits)
    : session_(session),
      token_(std::move(token)),
      page_(std::move(page)),
      limits_(limits),
      router_(std::make_unique<Router>()) {
    router_->set_payload_max_length(kMaxRequestBody);
    router_->set_default_headers({
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Content-Security-Policy",
         "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'"},
    });
    Route();
}

ReviewServer::~ReviewServer() {
    Stop();
    gate_.reset();
    if (listening_ >= 0) close(listening_);
}

int ReviewServer::Bind(int port) {
    const auto refuse = [&](const std::string& why) {
        if (listening_ >= 0) close(listening_);
        listening_ = -1;
        throw std::runtime_error("cannot listen on 127.0.0.1 port " + std::to_string(port) + ": " + why);
    };
    listening_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listening_ < 0) refuse(std::strerror(errno));
    // SO_REUSEADDR alone: with SO_REUSEPORT a second server of the same user
    // would bind the same port and take some of the requests.
    const int yes = 1;
    setsockopt(listening_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listening_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listening_, SOMAXCONN) != 0 ||
        getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        refuse(std::strerror(errno));
    }
    port_ = ntohs(address.sin_port);
    gate_ = std::make_unique<RequestGate>(
        listening_, limits_, [this](const GateRequest& request) { Answer(request); },
        [this](const RequestReader& reader) { return TokenGiven(reader.Header("authorization")); });
    return port_;
}

unsigned ReviewServer::workers() const { return gate_ ? gate_->workers() : 0; }

void ReviewServer::Serve(const std::function<bool()>& keepGoing) { gate_->Run(keepGoing); }

void ReviewServer::Start() {
    thread_ = std::thread([this] { gate_->Run([] { return true; }); });
}

void ReviewServer::Stop() {
    if (gate_) gate_->Stop();
    if (thread_.joinable()) thread_.join();
}

void ReviewServer::Answer(const GateRequest& request) {
    GateStream stream(request);
    router_->Answer(stream);
}

std::string ReviewServer::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_; }

bool ReviewServer::HostAllowed(const std::string& host) const {
    const std::string port = ":" + std::to_string(port_);
    const std::string given = Lowercase(host);
    return given == "127.0.0.1" + port || given == "localhost" + port;
}

bool ReviewServer::OriginAllowed(const std::string& origin) const {
    if (origin.empty()) return true;  // not sent by every browser for same-origin requests
    const std::string port = ":" + std::to_string(port_);
    const std::string given = Lowercase(origin);
    return given == "http://127.0.0.1" + port || given == "http://localhost" + port;
}

bool ReviewServer::TokenGiven(const std::string& authorization) const {
    const std::string scheme = "bearer ";
    return authorization.size() > scheme.size() && Lowercase(authorization.substr(0, scheme.size())) == scheme &&
           SameSecret(Trim(authorization.substr(scheme.size())), token_);
}

void ReviewServer::Route() {
    using httplib::Request;
    using httplib::Response;
    router_->set_pre_routing_handler([this](const Request& request, Response& response) {
        if (!HostAllowed(request.get_header_value("Host"))) {
            Send(response, ErrorReply(403, "this server answers only to 127.0.0.1 and localhost on its own port"));
            return httplib::Server::HandlerResponse::Handled;
        }
        // The page's own files hold no data; everything else wants the
        // token, in a header that the page sends and that no page of
        // another site can make a browser send here; no cookie carries it
        // to other servers of this machine.
        const bool api = request.path.compare(0, 5, "/api/") == 0 || request.path == "/api";
        if (api && !TokenGiven(request.get_header_value("Authorization"))) {
            Send(response, ErrorReply(403, "the run's token is missing or wrong: open the address calfirst review printed"));
            return httplib::Server::HandlerResponse::Handled;
        }
        if (request.method != "GET" && request.method != "HEAD") {
            // A page elsewhere cannot send JSON here without asking first,
            // and it is never told yes.
            const std::string type = Lowercase(request.get_header_value("Content-Type"));
            if (!OriginAllowed(request.get_header_value("Origin")) || type.compare(0, 16, kJson) != 0) {
                Send(response, ErrorReply(403, "changes must come from the review page as JSON"));
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    router_->Get("/api/session", [this](const Request&, Response& response) { Send(response, DescribeSession(session_)); });
    router_->Get("/api/traces", [this](const Request& request, Response& response) {
        Send(response, ListTraces(session_, request.get_param_value("first"), request.get_param_value("count")));
    });
    router_->Get(R"(/api/traces/([^/]+))", [this](const Request& request, Response& response) {
        Send(response, DescribeTrace(session_, request.matches[1]));
    });
    router_->Get(R"(/api/traces/([^/]+)/samples)", [this](const Request& request, Response& response) {
        Send(response, TraceSamples(session_, request.matches[1], request.get_param_value("first"),
                                    request.get_param_value("count"), request.get_param_value("points")));
    });
    router_->Get("/api/section", [this](const Request& request, Response& response) {
        Send(response, SectionEnvelopes(session_, request.get_param_value("first"), request.get_param_value("count"),
                                        request.get_param_value("points")));
    });
    router_->Put(R"(/api/traces/([^/]+)/pick)", [this](const Request& request, Response& response) {
        Send(response, SetPick(session_, request.matches[1], request.body));
    });
    router_->Post("/api/save", [this](const Request&, Response& response) { Send(response, SavePicks(session_)); });
    router_->Post("/api/quit", [this](const Request&, Response& response) {
        Send(response, {200, R"({"stopping":true})"});
        if (quit_) quit_();
    });
    router_->Get(R"(/[^?]*)", [this](const Request& request, Response& response) {
        const std::string path = request.path == "/" ? "/index.html" : request.path;
        for (const PageAsset& asset : page_) {
            if (path != asset.path) continue;
            response.set_content(reinterpret_cast<const char*>(asset.data), asset.size, asset.contentType);
            return;
        }
        Send(response, ErrorReply(404, page_.empty() ? "this calfirst was built without its review page" : "no such page"));
    });
    router_->set_exception_handler([](const Request&, Response& response, std::exception_ptr) {
        Send(response, ErrorReply(500, "internal error"));
    });
}

}  // namespace calfirst_tool

#include "review/request_gate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace calfirst_tool {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kTick = std::chrono::milliseconds(200);       // keepGoing is asked this often
constexpr auto kDrainTime = std::chrono::milliseconds(1000);  // for the client to read the answer and close
constexpr std::size_t kMaxDrained = 1 << 20;                  // bytes read and dropped after an answer
constexpr auto kStopGrace = std::chrono::milliseconds(1000);  // for answers under way at a stop
constexpr auto kPausedListening = std::chrono::milliseconds(100);  // when no descriptor is left

const char* StatusText(int status) {
    switch (status) {
        case 400: return "Bad Request";
        case 408: return "Request Timeout";
        case 413: return "Content Too Large";
        case 415: return "Unsupported Media Type";
        case 417: return "Expectation Failed";
        case 431: return "Request Header Fields Too Large";
        case 501: return "Not Implemented";
        case 503: return "Service Unavailable";
        case 505: return "HTTP Version Not Supported";
        default: return "Error";
    }
}

// What fits in a socket's buffer is sent at once; the rest is not waited for.
void SendNow(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t sent = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return;
        done += static_cast<std::size_t>(sent);
    }
}

std::string ErrorResponse(int status, const std::string& why) {
    const std::string body = nlohmann::json{{"error", why}}.dump();
    return "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n" + body;
}

int Milliseconds(Clock::duration duration) {
    return static_cast<int>(std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()));
}

}  // namespace

unsigned DefaultWorkers() { return std::clamp(std::thread::hardware_concurrency(), 2u, 8u); }

RequestGate::RequestGate(int listening, const GateLimits& limits, std::function<void(const GateRequest&)> answer,
                         std::function<bool(const RequestReader&)> trusted)
    : listening_(listening), limits_(limits), answer_(std::move(answer)), trusted_(std::move(trusted)) {
    if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    for (unsigned w = 0; w < limits_.workers; ++w) {
        try {
            workers_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break;  // a limit on threads: the ones there are do the work
        }
    }
    // Requests without the token never take the last worker: the page's
    // own always find one.
    const std::lock_guard<std::mutex> lock(mutex_);
    othersAllowed_ = std::max<std::size_t>(1, workers_.size() - (workers_.empty() ? 0 : 1));
}

RequestGate::~RequestGate() {
    Stop();
    for (std::thread& worker : workers_) worker.join();
    for (const auto& connection : reading_) {
        if (connection->fd >= 0) close(connection->fd);
    }
    for (const GateRequest& request : trustedQueue_) close(request.fd);
    for (const GateRequest& request : otherQueue_) close(request.fd);
    for (const auto& [fd, client] : answered_) close(fd);
    close(wake_[0]);
    close(wake_[1]);
}

void RequestGate::Stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    Wake();
}

void RequestGate::Wake() {
    const char byte = 1;
    // A full pipe wakes the gate as well.
    if (write(wake_[1], &byte, 1) < 0) return;
}

void RequestGate::Run(const std::function<bool()>& keepGoing) {
    std::vector<pollfd> polled;
    Clock::time_point listenAgain{};
    for (;;) {
        std::vector<std::pair<int, std::uint32_t>> answered;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) break;
            answered.swap(answered_);
        }
        if (!keepGoing()) break;
        const Clock::time_point now = Clock::now();
        for (const auto& [fd, client] : answered) {
            auto connection = std::make_unique<Connection>();
            connection->fd = fd;
            connection->client = client;
            connection->draining = true;
            connection->until = now + kDrainTime;
            reading_.push_back(std::move(connection));
        }

        Clock::time_point next = now + kTick;
        polled.assign({{wake_[0], POLLIN, 0}, {listening_, static_cast<short>(now >= listenAgain ? POLLIN : 0), 0}});
        for (const auto& connection : reading_) {
            polled.push_back({connection->fd, POLLIN, 0});
            next = std::min(next, connection->until);
        }
        if (poll(polled.data(), polled.size(), Milliseconds(next - now) + 1) < 0 && errno != EINTR) break;
        char drop[64];
        while (read(wake_[0], drop, sizeof drop) > 0) {
        }

        const std::size_t watched = reading_.size();
        for (std::size_t i = 0; i < watched; ++i) {
            Connection& connection = *reading_[i];
            if (connection.fd < 0 || polled[i + 2].revents == 0) continue;
            if (connection.draining) {
                Drain(connection);
            } else {
                Read(connection);
            }
        }
        // Out of descriptors, the connections waiting stay queued a while.
        if (polled[1].revents != 0 && !Accept()) listenAgain = Clock::now() + kPausedListening;
        const Clock::time_point later = Clock::now();
        for (const auto& connection : reading_) {
            if (connection->fd < 0 || later < connection->until) continue;
            if (connection->draining || connection->received == 0) {
                // A connection that never sent anything (a browser's opened
                // ahead) is closed without a word.
                Close(connection->fd, connection->client);
                connection->fd = -1;
            } else {
                Refuse(*connection, 408, "the request did not arrive in time");
            }
        }
        reading_.erase(std::remove_if(reading_.begin(), reading_.end(), [](const auto& c) { return c->fd < 0; }),
                       reading_.end());
    }

    // Whatever is still being read or queued is dropped; answers under way
    // may finish for a moment, then their connections are shut.
    for (const auto& connection : reading_) {
        if (connection->fd >= 0) close(connection->fd);
    }
    reading_.clear();
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
    for (const GateRequest& request : trustedQueue_) close(request.fd);
    for (const GateRequest& request : otherQueue_) close(request.fd);
    trustedQueue_.clear();
    otherQueue_.clear();
    ready_.notify_all();
    ready_.wait_for(lock, kStopGrace, [&] { return clients_.empty(); });
    for (const auto& [fd, client] : clients_) shutdown(fd, SHUT_RDWR);
}

bool RequestGate::Accept() {
    for (;;) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const int fd = accept4(listening_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return errno != EMFILE && errno != ENFILE;
        }
        const std::uint32_t client = ntohl(peer.sin_addr.s_addr);
        if (!MakeRoom(client)) {
            SendNow(fd, ErrorResponse(503, "too many connections at once"));
            close(fd);
            continue;
        }
        ++open_[client];
        const int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->client = client;
        char address[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
        connection->peer = address;
        connection->peerPort = ntohs(peer.sin_port);
        connection->until = Clock::now() + limits_.request;
        // A request that came with its connection goes on before the next
        // connection is taken, so that a burst of others cannot push it out.
        if (Read(*connection)) reading_.push_back(std::move(connection));
    }
}

bool RequestGate::MakeRoom(std::uint32_t client) {
    // The oldest connection still sending its request makes way: a client
    // that sends at once is never the one waiting.
    const auto evict = [&](bool sameClient) {
        for (const auto& connection : reading_) {
            if (connection->fd < 0 || (sameClient && connection->client != client)) continue;
            Close(connection->fd, connection->client);
            connection->fd = -1;
            return true;
        }
        return false;
    };
    const auto own = open_.find(client);
    if (own != open_.end() && own->second >= limits_.perClient && !evict(true)) return false;
    std::size_t total = 0;
    for (const auto& [address, count] : open_) total += count;
    return total < limits_.connections || evict(false);
}

bool RequestGate::Read(Connection& connection) {
    char block[16 * 1024];
    for (;;) {
        const ssize_t got = recv(connection.fd, block, sizeof block, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (got <= 0) {
            // Closed, or reset, before the request was whole.
            Close(connection.fd, connection.client);
            connection.fd = -1;
            return false;
        }
        connection.received += static_cast<std::size_t>(got);
        const RequestReader::State state = connection.reader.Add(block, static_cast<std::size_t>(got));
        if (connection.reader.TakeContinue()) SendNow(connection.fd, "HTTP/1.1 100 Continue\r\n\r\n");
        if (state == RequestReader::State::kComplete) {
            Dispatch(connection);
            return false;
        }
        if (state == RequestReader::State::kRefused) {
            Refuse(connection, connection.reader.refusal(), connection.reader.reason());
            return connection.fd >= 0;
        }
    }
}

void RequestGate::Refuse(Connection& connection, int status, const std::string& why) {
    SendNow(connection.fd, ErrorResponse(status, why));
    shutdown(connection.fd, SHUT_WR);
    // Read on for a moment: closing with unread bytes would reset the
    // connection, and the client might never see the answer.
    connection.draining = true;
    connection.until = Clock::now() + kDrainTime;
    Drain(connection);
}

void RequestGate::Drain(Connection& connection) {
    char block[16 * 1024];
    for (;;) {
        const ssize_t got = recv(connection.fd, block, sizeof block, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        connection.drained += got > 0 ? static_cast<std::size_t>(got) : 0;
        if (got <= 0 || connection.drained > kMaxDrained) {
            Close(connection.fd, connection.client);
            connection.fd = -1;
            return;
        }
    }
}

void RequestGate::Close(int fd, std::uint32_t client) {
    close(fd);
    const auto found = open_.find(client);
    if (found != open_.end() && --found->second == 0) open_.erase(found);
}

void RequestGate::Dispatch(Connection& connection) {
    GateRequest request;
    request.fd = connection.fd;
    request.peer = connection.peer;
    request.peerPort = connection.peerPort;
    request.request = connection.reader.Plain();
    request.deadline = Clock::now() + limits_.response;
    connection.fd = -1;  // the connection is the worker's now
    if (workers_.empty()) {
        Answer(request);
        const std::lock_guard<std::mutex> lock(mutex_);
        answered_.emplace_back(request.fd, connection.client);
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        clients_[request.fd] = connection.client;
        (trusted_(connection.reader) ? trustedQueue_ : otherQueue_).push_back(std::move(request));
    }
    ready_.notify_one();
}

void RequestGate::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ready_.wait(lock, [&] {
            return stopping_ || !trustedQueue_.empty() || (!otherQueue_.empty() && busyOthers_ < othersAllowed_);
        });
        if (stopping_ && trustedQueue_.empty() && otherQueue_.empty()) return;
        const bool other = trustedQueue_.empty();
        std::deque<GateRequest>& queue = other ? otherQueue_ : trustedQueue_;
        const GateRequest request = std::move(queue.front());
        queue.pop_front();
        busyOthers_ += other ? 1 : 0;
        lock.unlock();
        Answer(request);
        lock.lock();
        busyOthers_ -= other ? 1 : 0;
        const std::uint32_t client = clients_[request.fd];
        clients_.erase(request.fd);
        answered_.emplace_back(request.fd, client);
        Wake();
        ready_.notify_all();  // another request may go now; a stop may be waiting for this one
    }
}

void RequestGate::Answer(const GateRequest& request) {
    answer_(request);
    shutdown(request.fd, SHUT_WR);
}

}  // namespace calfirst_tool

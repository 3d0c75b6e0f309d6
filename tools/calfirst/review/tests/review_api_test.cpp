// The server as the page and as a hostile page would use it: every refused
// request gets its status and leaves the picks file as it was.
#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "review/review_command.h"
#include "review/review_loader.h"
#include "review/review_server.h"
#include "support/scratch_folder.h"

namespace calfirst_tool {
namespace {

using calfirst_testing::ScratchFolder;
using calfirst_testing::Slurp;

using Json = nlohmann::json;

using Clock = std::chrono::steady_clock;

// A connection that sends what a test says, as slowly as it says.
class RawConnection {
public:
    explicit RawConnection(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }
    // False once the server has stopped reading.
    bool Send(const std::string& text) {
        return send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    // What the server sent until it closed the connection, or until `wait`
    // passed; closed() tells which.
    std::string Receive(std::chrono::milliseconds wait) {
        const Clock::time_point until = Clock::now() + wait;
        std::string got;
        for (Clock::time_point now; (now = Clock::now()) < until;) {
            pollfd in{fd_, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
            if (poll(&in, 1, static_cast<int>(left) + 1) <= 0) continue;
            char block[4096];
            const ssize_t n = recv(fd_, block, sizeof block, 0);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            got.append(block, static_cast<std::size_t>(n));
        }
        return got;
    }
    bool closed() const { return closed_; }

private:
    int fd_;
    bool connected_ = false;
    bool closed_ = false;
};

// The status of an answer on a connection, 0 for none.
int StatusOf(const std::string& answer) {
    return answer.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

const unsigned char kIndex[] = "<!doctype html><title>review</title>";
const unsigned char kScript[] = "console.log(1)";

class ReviewApi : public ::testing::Test {
protected:
    ReviewApi() : dir_("api"), picks_(dir_ / "picks.csv") {
        ReviewInput input;
        input.arguments = {CALFIRST_SAMPLES_DIR};
        input.batch.jobs = 2;
        LoadedTraces loaded = LoadTraces(input);
        session_ = std::make_unique<ReviewSession>(std::move(loaded.files), std::move(loaded.traces), picks_,
                                                   std::vector<PickRow>{});
        session_->Save();
        saved_ = Slurp(picks_);
        server_ = std::make_unique<ReviewServer>(
            *session_, token_,
            std::vector<PageAsset>{{"/index.html", "text/html", kIndex, sizeof kIndex - 1},
                                   {"/assets/app.js", "text/javascript", kScript, sizeof kScript - 1}});
        port_ = server_->Bind(0);
        server_->Start();
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        client_->set_connection_timeout(5);
    }
    ~ReviewApi() override { server_->Stop(); }

    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
    static httplib::Headers Bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }
    httplib::Headers Authorised() const { return Bearer(token_); }

    httplib::Result Put(const std::string& path, const std::string& body, httplib::Headers headers) {
        return client_->Put(path.c_str(), headers, body, "application/json");
    }
    Json TraceJson(std::size_t id) {
        const auto reply = client_->Get(("/api/traces/" + std::to_string(id)).c_str(), Authorised());
        EXPECT_TRUE(reply && reply->status == 200);
        return Json::parse(reply->body);
    }
    // Nothing reached the disk.
    void ExpectPicksUnchanged() { EXPECT_EQ(Slurp(picks_), saved_); }

    ScratchFolder dir_;
    std::string picks_;
    std::string saved_;
    std::string token_ = RandomToken();
    std::unique_ptr<ReviewSession> session_;
    std::unique_ptr<ReviewServer> server_;
    int port_ = 0;
    std::unique_ptr<httplib::Client> client_;
};

TEST_F(ReviewApi, TheApiWantsTheTokenInAHeaderOnEveryRequest) {
    const std::string cookie = "calfirst_review_" + std::to_string(port_) + "=" + token_;
    for (const char* path : {"/api/session", "/api/traces", "/api/traces/0", "/api/section", "/api/nothing", "/api"}) {
        const auto none = client_->Get(path);
        ASSERT_TRUE(none);
        EXPECT_EQ(none->status, 403) << path;
        EXPECT_EQ(client_->Get(path, Bearer(RandomToken()))->status, 403) << path;
        EXPECT_EQ(client_->Get(path, Bearer(token_.substr(1)))->status, 403) << path;
        // Neither the address nor a cookie, which the browser would send
        // to every server of this machine, stands for the header.
        EXPECT_EQ(client_->Get((std::string(path) + "?token=" + token_).c_str())->status, 403) << path;
        EXPECT_EQ(client_->Get(path, {{"Cookie", cookie}})->status, 403) << path;
        EXPECT_EQ(client_->Get(path, {{"Authorization", token_}})->status, 403) << path;
    }
    EXPECT_EQ(Put("/api/traces/0/pick", R"({"revision":0,"bad":true})", {})->status, 403);
    EXPECT_EQ(client_->Post("/api/save", "{}", "application/json")->status, 403);
    EXPECT_EQ(client_->Post("/api/quit", "{}", "application/json")->status, 403);
    EXPECT_EQ(TraceJson(0)["revision"], 0);
    ExpectPicksUnchanged();
    EXPECT_EQ(client_->Get("/api/session", {{"Authorization", "bearer  " + token_}})->status, 200);

    // The page's own files hold nothing of the run, and set no cookie.
    const auto page = client_->Get(("/?token=" + token_).c_str());
    ASSERT_EQ(page->status, 200);
    EXPECT_EQ(page->body, reinterpret_cast<const char*>(kIndex));
    EXPECT_FALSE(page->has_header("Set-Cookie"));
    EXPECT_EQ(page->get_header_value("Referrer-Policy"), "no-referrer");
    EXPECT_EQ(client_->Get("/assets/app.js")->body, reinterpret_cast<const char*>(kScript));
    EXPECT_EQ(client_->Get("/nothing")->status, 404);
}

// The page is on this machine: compressing a reply costs more than sending
// it (a section page took 160 ms to compress, 20 ms in all without).
TEST_F(ReviewApi, RepliesGoUncompressedWhateverTheBrowserAccepts) {
    httplib::Headers headers = Authorised();
    headers.emplace("Accept-Encoding", "gzip, deflate, br");
    for (const char* path : {"/api/session", "/api/traces", "/api/traces/0", "/api/section", "/assets/app.js"}) {
        const auto reply = client_->Get(path, headers);
        ASSERT_TRUE(reply && reply->status == 200) << path;
        EXPECT_FALSE(reply->has_header("Content-Encoding")) << path;
    }
}

TEST_F(ReviewApi, OnlyLoopbackHostNamesWithThePortAreAnswered) {
    const std::string port = std::to_string(port_);
    for (const std::string& host : std::vector<std::string>{"attacker.example:" + port, "attacker.example", "127.0.0.1", "localhost:1",
                                   "127.0.0.1:" + port + ".attacker.example", ""}) {
        httplib::Headers headers = Authorised();
        headers.emplace("Host", host);
        EXPECT_EQ(client_->Get("/api/session", headers)->status, 403) << host;
        EXPECT_EQ(Put("/api/traces/0/pick", R"({"revision":0,"bad":true})", headers)->status, 403) << host;
    }
    httplib::Headers local = Authorised();
    local.emplace("Host", "LocalHost:" + port);
    EXPECT_EQ(client_->Get("/api/session", local)->status, 200);
    EXPECT_EQ(TraceJson(0)["revision"], 0);
    ExpectPicksUnchanged();
}

TEST_F(ReviewApi, ChangesFromOtherPagesOrNotInJsonAreRefused) {
    httplib::Headers foreign = Authorised();
    foreign.emplace("Origin", "http://attacker.example");
    EXPECT_EQ(Put("/api/traces/0/pick", R"({"revision":0,"bad":true})", foreign)->status, 403);
    EXPECT_EQ(client_->Put("/api/traces/0/pick", Authorised(), R"({"revision":0,"bad":true})", "text/plain")->status,
              403);
    EXPECT_EQ(client_->Post("/api/save", Authorised(), "", "application/x-www-form-urlencoded")->status, 403);
    httplib::Headers own = Authorised();
    own.emplace("Origin", "http://127.0.0.1:" + std::to_string(port_));
    EXPECT_EQ(Put("/api/traces/0/pick", R"({"revision":0,"bad":true})", own)->status, 200);
    ExpectPicksUnchanged();  // set, not saved
}

TEST_F(ReviewApi, OversizedRequestsAreRefused) {
    const std::string body = R"({"revision":0,"bad":true,"padding":")" + std::string(kMaxRequestBody, 'x') + "\"}";
    const auto reply = Put("/api/traces/0/pick", body, Authorised());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 413);
    httplib::Headers longHeader = Authorised();
    longHeader.emplace("X-Filler", std::string(16 * 1024, 'x'));
    const auto header = client_->Get("/api/session", longHeader);
    EXPECT_TRUE(!header || header->status >= 400);
    EXPECT_EQ(TraceJson(0)["revision"], 0);
    ExpectPicksUnchanged();
}

TEST_F(ReviewApi, ARequestHeadPastEightKibIsRefusedBeforeRouting) {
    const std::string start = "GET /api/session HTTP/1.1\r\nHost: " + Host() + "\r\nAuthorization: Bearer " + token_ + "\r\n";
    const auto head = [&](std::size_t size) {  // the whole head, blank line included
        std::string text = start;
        while (text.size() + 1006 + 12 <= size - 2) text += "X-Filler: " + std::string(994, 'x') + "\r\n";
        text += "X-Last: " + std::string(size - 2 - text.size() - 10, 'y') + "\r\n";
        return text + "\r\n";
    };
    const struct {
        std::string head;
        int status;
    } cases[] = {
        {head(kMaxRequestHead), 200},
        {head(kMaxRequestHead + 1), 431},
        {start + "X-One: " + std::string(9000, 'x') + "\r\n\r\n", 431},
        {head(4 << 20), 431},  // many lines, each short
    };
    for (const auto& c : cases) {
        ASSERT_GE(c.head.size(), kMaxRequestHead);
        RawConnection connection(port_);
        ASSERT_TRUE(connection.connected());
        connection.Send(c.head);  // the server may stop reading part way
        const std::string answer = connection.Receive(std::chrono::seconds(5));
        EXPECT_EQ(StatusOf(answer), c.status) << c.head.size() << ": " << answer.substr(0, 200);
        EXPECT_TRUE(connection.closed());
    }
    EXPECT_EQ(client_->Get("/api/session", Authorised())->status, 200);
}

TEST_F(ReviewApi, ChunkedAndCompressedBodiesKeepTheBodyLimit) {
    const std::string head = "PUT /api/traces/0/pick HTTP/1.1\r\nHost: " + Host() + "\r\nAuthorization: Bearer " +
                             token_ + "\r\nContent-Type: application/json\r\n";
    const auto chunks = [](const std::string& body, std::size_t size) {
        std::string text;
        for (std::size_t at = 0; at < body.size(); at += size) {
            const std::string piece = body.substr(at, size);
            char length[16];
            std::snprintf(length, sizeof length, "%zx", piece.size());
            text += std::string(length) + "\r\n" + piece + "\r\n";
        }
        return text + "0\r\n\r\n";
    };
    const std::string large = R"({"revision":0,"bad":true,"x":")" + std::string(1 << 20, 'x') + "\"}";
    const struct {
        std::string request;
        int status;
    } cases[] = {
        {head + "Transfer-Encoding: chunked\r\n\r\n" + chunks(large, 32 * 1024), 413},
        {head + "Transfer-Encoding: chunked\r\n\r\n" + chunks(large, 1 << 20), 413},
        {head + "Transfer-Encoding: gzip\r\n\r\n" + large, 501},
        {head + "Transfer-Encoding: chunked\r\nContent-Length: 10\r\n\r\n" + chunks("{}", 1), 400},
        {head + "Content-Encoding: gzip\r\nContent-Length: 20\r\n\r\n" + std::string(20, 'z'), 415},
        {head + "Content-Length: 10\r\nContent-Length: 11\r\n\r\n" + std::string(11, 'z'), 400},
        {head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
    };
    for (const auto& c : cases) {
        RawConnection connection(port_);
        connection.Send(c.request);
        const std::string answer = connection.Receive(std::chrono::seconds(5));
        EXPECT_EQ(StatusOf(answer), c.status) << c.request.substr(0, 300) << "\n" << answer.substr(0, 300);
    }
    EXPECT_EQ(TraceJson(0)["revision"], 0);

    // Within the limit, chunks are one body, and a client that waits to be
    // told to send its body is told.
    RawConnection chunked(port_);
    chunked.Send(head + "Transfer-Encoding: chunked\r\n\r\n" + chunks(R"({"revision":0,"bad":true})", 5));
    EXPECT_EQ(StatusOf(chunked.Receive(std::chrono::seconds(5))), 200);
    RawConnection waiting(port_);
    const std::string body = R"({"revision":1,"bad":false})";
    waiting.Send(head + "Expect: 100-continue\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n");
    std::string answer;
    for (int tries = 0; tries < 50 && answer.find("\r\n\r\n") == std::string::npos; ++tries) {
        answer += waiting.Receive(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(answer, "HTTP/1.1 100 Continue\r\n\r\n");
    waiting.Send(body);
    EXPECT_EQ(StatusOf(waiting.Receive(std::chrono::seconds(5))), 200);
    EXPECT_EQ(TraceJson(0)["revision"], 2);
    ExpectPicksUnchanged();
}

TEST_F(ReviewApi, SlowClientsHoldNoWorkerAndAreCutOffAtTheDeadline) {
    GateLimits limits;
    limits.connections = 48;
    limits.perClient = 24;
    limits.request = std::chrono::milliseconds(600);
    limits.workers = 2;
    ReviewServer server(*session_, token_, {}, limits);
    const int port = server.Bind(0);
    server.Start();
    // More clients that never finish their heads than there are workers,
    // connections for one client, or connections at all.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int k = 0; k < 60; ++k) {
        slow.push_back(std::make_unique<RawConnection>(port));
        slow.back()->Send("GET /api/session HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n");
    }
    // The page's requests are answered at once all the same.
    httplib::Client page("127.0.0.1", port);
    page.set_connection_timeout(2);
    page.set_read_timeout(2);
    for (int k = 0; k < 8; ++k) {
        const auto reply = page.Get("/api/session", Authorised());
        ASSERT_TRUE(reply) << k;
        EXPECT_EQ(reply->status, 200);
    }
    // The oldest were let go to keep to the limit on one client.
    int dropped = 0;
    for (const auto& connection : slow) {
        const std::string answer = connection->Receive(std::chrono::milliseconds(1));
        dropped += connection->closed() && answer.empty() ? 1 : 0;
    }
    EXPECT_GE(dropped, 60 - 24);
    // One that trickles a line now and then is cut off at the deadline,
    // however often it sends.
    RawConnection idle(port), trickle(port);
    trickle.Send("GET /api/session HTTP/1.1\r\n");
    const Clock::time_point begun = Clock::now();
    std::string answer;
    for (int line = 0; line < 40 && !trickle.closed(); ++line) {
        trickle.Send("X-Slow: " + std::to_string(line) + "\r\n");
        answer += trickle.Receive(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(StatusOf(answer), 408) << answer;
    EXPECT_LT(Clock::now() - begun, std::chrono::seconds(2));
    // One that never sent a byte (as a browser opens ahead) is closed without a word.
    EXPECT_EQ(idle.Receive(std::chrono::seconds(2)), "");
    EXPECT_TRUE(idle.closed());
    server.Stop();
}

TEST_F(ReviewApi, AStaleRevisionGetsTheCurrentStateAndChangesNothing) {
    const auto first = Put("/api/traces/2/pick", R"({"revision":0,"onsetIndex":40})", Authorised());
    ASSERT_EQ(first->status, 200);
    EXPECT_EQ(Json::parse(first->body)["revision"], 1);
    // A second tab still at revision 0.
    const auto stale = Put("/api/traces/2/pick", R"({"revision":0,"bad":true})", Authorised());
    ASSERT_EQ(stale->status, 409);
    const Json current = Json::parse(stale->body)["trace"];
    EXPECT_EQ(current["revision"], 1);
    EXPECT_EQ(current["pick"]["onsetIndex"], 40);
    EXPECT_EQ(current["pick"]["status"], "ok");
    ExpectPicksUnchanged();
}

TEST_F(ReviewApi, UnknownTraceNumbersAreNotFound) {
    const std::string count = std::to_string(session_->size());
    for (const std::string& id : std::vector<std::string>{count, "99999999999999999999999", "-1", "1x", "abc", "%2e%2e", "0x1"}) {
        EXPECT_EQ(client_->Get(("/api/traces/" + id).c_str(), Authorised())->status, 404) << id;
        EXPECT_EQ(Put("/api/traces/" + id + "/pick", R"({"revision":0,"bad":true})", Authorised())->status, 404) << id;
    }
    // Page paths name built-in files only.
    for (const char* path : {"/../../etc/passwd", "/assets/../index.html", "/index.html/", "/tools/review-page/index.html"}) {
        const auto reply = client_->Get(path, Authorised());
        EXPECT_TRUE(!reply || reply->status == 404 || reply->status == 400) << path;
    }
    ExpectPicksUnchanged();
}

TEST_F(ReviewApi, MalformedBodiesAreRefusedWithTheReason) {
    const struct {
        const char* body;
        const char* reason;
    } cases[] = {
        {"", "not JSON"},
        {"{\"revision\":0,", "not JSON"},
        {"[0]", "must be a JSON object"},
        {R"({"bad":true})", "revision"},
        {R"({"revision":-1,"bad":true})", "revision"},
        {R"({"revision":"0","bad":true})", "revision"},
        {R"({"revision":0})", "exactly one"},
        {R"({"revision":0,"bad":true,"onsetIndex":3})", "exactly one"},
        {R"({"revision":0,"onsetIndex":3.5})", "onsetIndex"},
        {R"({"revision":0,"onsetIndex":-3})", "outside the trace"},
        {R"({"revision":0,"onsetIndex":100000000})", "outside the trace"},
        {R"({"revision":0,"automatic":false})", "automatic"},
        {R"({"revision":0,"bad":"yes"})", "bad"},
        {R"({"revision":0,"path":"/etc/passwd"})", "path"},
    };
    for (const auto& c : cases) {
        const auto reply = Put("/api/traces/1/pick", c.body, Authorised());
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 400) << c.body;
        EXPECT_NE(Json::parse(reply->body)["error"].get<std::string>().find(c.reason), std::string::npos)
            << c.body << ": " << reply->body;
    }
    EXPECT_EQ(TraceJson(1)["revision"], 0);
    ExpectPicksUnchanged();
}

TEST_F(ReviewApi, PicksAreSetMarkedRevertedAndSavedWhole) {
    const Json before = TraceJson(0);
    ASSERT_TRUE(before["accepted"].get<bool>());
    const std::size_t samples = before["data"].size();
    EXPECT_EQ(before["samples"], samples);
    EXPECT_EQ(before["pick"]["source"], "automatic");
    EXPECT_EQ(before["pick"], before["automatic"]);

    const auto set = Put("/api/traces/0/pick", R"({"revision":0,"onsetIndex":)" + std::to_string(samples - 1) + "}",
                         Authorised());
    ASSERT_EQ(set->status, 200);
    EXPECT_EQ(Json::parse(set->body)["pick"]["source"], "manual");
    EXPECT_TRUE(Json::parse(set->body)["unsaved"].get<bool>());
    ASSERT_EQ(Put("/api/traces/1/pick", R"({"revision":0,"bad":true})", Authorised())->status, 200);
    ASSERT_EQ(Put("/api/traces/3/pick", R"({"revision":0,"onsetIndex":5})", Authorised())->status, 200);
    ASSERT_EQ(Put("/api/traces/3/pick", R"({"revision":1,"automatic":true})", Authorised())->status, 200);
    EXPECT_EQ(Json::parse(client_->Get("/api/session", Authorised())->body)["unsaved"], 2);
    ExpectPicksUnchanged();

    const auto saved = client_->Post("/api/save", Authorised(), "{}", "application/json");
    ASSERT_EQ(saved->status, 200);
    EXPECT_EQ(Json::parse(saved->body)["unsaved"], 0);
    const std::vector<PickRow> rows = ReadPicksFile(picks_);
    ASSERT_EQ(rows.size(), session_->size());
    EXPECT_EQ(rows[0].source, PickSource::kManual);
    EXPECT_EQ(rows[0].onsetIndex, static_cast<std::int32_t>(samples - 1));
    EXPECT_EQ(rows[1].status, PickStatus::kBad);
    EXPECT_EQ(rows[3].source, PickSource::kAutomatic);
    const Json automatic = TraceJson(3)["automatic"]["onsetIndex"];
    EXPECT_EQ(rows[3].onsetIndex.has_value(), !automatic.is_null());
    if (!automatic.is_null()) {
        EXPECT_EQ(*rows[3].onsetIndex, automatic.get<std::int32_t>());
    }

    const Json section = Json::parse(client_->Get("/api/section?first=1&count=2&points=64", Authorised())->body);
    ASSERT_EQ(section["traces"].size(), 2u);
    EXPECT_EQ(section["traces"][0]["id"], 1);
    EXPECT_EQ(section["traces"][0]["min"].size(), 64u);
    EXPECT_EQ(client_->Get("/api/section?first=x", Authorised())->status, 400);
}

TEST_F(ReviewApi, TwoReviewsOfOnePicksFileKeepEachOthersPicks) {
    // A second run over the same traces, started before this one saves.
    ReviewInput input;
    input.arguments = {CALFIRST_SAMPLES_DIR};
    LoadedTraces loaded = LoadTraces(input);
    ReviewSession other(std::move(loaded.files), std::move(loaded.traces), picks_, ReadPicksFile(picks_));
    // And a row that a run over other inputs saved meanwhile.
    std::vector<PickRow> rows = ReadPicksFile(picks_);
    rows.push_back({"/elsewhere/shot.sg2", 4, 17, std::nullopt, PickSource::kManual, PickStatus::kOk});
    WritePicksFile(picks_, rows);

    ASSERT_EQ(Put("/api/traces/0/pick", R"({"revision":0,"onsetIndex":40})", Authorised())->status, 200);
    ASSERT_EQ(client_->Post("/api/save", Authorised(), "{}", "application/json")->status, 200);
    ASSERT_EQ(other.Change(1, 0, {PickChange::Kind::kBad, 0}), ChangeOutcome::kDone);
    const SaveOutcome second = other.Save();
    EXPECT_TRUE(second.conflicts.empty());
    EXPECT_EQ(second.adopted, 1u);  // trace 0, which the other run left alone
    rows = ReadPicksFile(picks_);
    ASSERT_EQ(rows.size(), session_->size() + 1);
    EXPECT_EQ(rows[0].source, PickSource::kManual);
    EXPECT_EQ(rows[0].onsetIndex, 40);
    EXPECT_EQ(rows[1].status, PickStatus::kBad);
    EXPECT_EQ(rows.back().file, "/elsewhere/shot.sg2");
    EXPECT_EQ(other.State(0).analyst.manualOnset, 40);
    EXPECT_EQ(other.State(0).revision, 1u);  // a tab of the other run is told

    // Both change trace 2: the later save is refused, names the trace, and
    // a second Save replaces the other run's pick knowingly.
    ASSERT_EQ(other.Change(2, 0, {PickChange::Kind::kManual, 50}), ChangeOutcome::kDone);
    other.Save();
    const std::string before = Slurp(picks_);
    ASSERT_EQ(Put("/api/traces/2/pick", R"({"revision":0,"onsetIndex":60})", Authorised())->status, 200);
    const auto refused = client_->Post("/api/save", Authorised(), "{}", "application/json");
    ASSERT_EQ(refused->status, 409);
    EXPECT_NE(Json::parse(refused->body)["error"].get<std::string>().find("borehole_traces.csv trace 2)"), std::string::npos)
        << refused->body;
    EXPECT_EQ(Json::parse(refused->body)["conflicts"], Json::array({2}));
    EXPECT_EQ(Slurp(picks_), before);
    ASSERT_EQ(client_->Post("/api/save", Authorised(), "{}", "application/json")->status, 200);
    EXPECT_EQ(ReadPicksFile(picks_)[2].onsetIndex, 60);
    EXPECT_EQ(ReadPicksFile(picks_)[1].status, PickStatus::kBad);
}

TEST_F(ReviewApi, ASaveThatCannotBeMadeSaysWhyAndLeavesTheChangesUnsaved) {
    ASSERT_EQ(Put("/api/traces/0/pick", R"({"revision":0,"bad":true})", Authorised())->status, 200);
    std::filesystem::permissions(picks_, std::filesystem::perms::owner_read);
    const auto reply = client_->Post("/api/save", Authorised(), "{}", "application/json");
    ASSERT_EQ(reply->status, 500);
    EXPECT_NE(Json::parse(reply->body)["error"].get<std::string>().find("picks.csv: the file is read-only"),
              std::string::npos)
        << reply->body;
    EXPECT_EQ(Json::parse(client_->Get("/api/session", Authorised())->body)["unsaved"], 1);
    std::filesystem::permissions(picks_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ExpectPicksUnchanged();
}

TEST(ReviewApiLimits, RepliesAreBoundedWhateverTheTraces) {
    // One trace of ten million samples, a sawtooth whose every stretch of
    // 1000 holds -500 to 499, and 5000 short ones.
    std::vector<ReviewTrace> traces(5001);
    traces[0].input.samples.resize(10'000'000);
    for (std::size_t i = 0; i < traces[0].input.samples.size(); ++i) {
        traces[0].input.samples[i] = static_cast<std::int16_t>(static_cast<int>(i % 1000) - 500);
    }
    for (std::size_t t = 0; t < traces.size(); ++t) {
        traces[t].file = "/data/long.raw";
        traces[t].trace = t;
        if (t > 0) traces[t].input.samples.assign(64, static_cast<std::int16_t>(t));
    }
    const ScratchFolder dir("bounded");
    ReviewSession session({{"/data/long.raw", ""}}, std::move(traces), dir / "picks.csv", {});
    const std::string token = RandomToken();
    ReviewServer server(session, token, {});
    const int port = server.Bind(0);
    server.Start();
    httplib::Client client("127.0.0.1", port);
    const httplib::Headers authorised = {{"Authorization", "Bearer " + token}};
    const auto get = [&](const std::string& path) {
        const auto reply = client.Get(path.c_str(), authorised);
        EXPECT_TRUE(reply && reply->status == 200) << path;
        EXPECT_LT(reply ? reply->body.size() : 0, 4u << 20) << path;
        return reply ? Json::parse(reply->body) : Json();
    };

    const Json overview = get("/api/traces/0");
    EXPECT_TRUE(overview["data"].is_null());
    EXPECT_EQ(overview["samples"], 10'000'000);
    EXPECT_EQ(overview["envelope"]["min"].size(), 2048u);
    EXPECT_EQ(overview["envelope"]["min"][7], -500);
    EXPECT_EQ(overview["envelope"]["max"][7], 499);
    EXPECT_EQ(get("/api/traces/1")["data"], Json(std::vector<int>(64, 1)));
    EXPECT_TRUE(get("/api/traces/1")["envelope"].is_null());

    // Stretches as they are, where few enough; else binned.
    const Json stretch = get("/api/traces/0/samples?first=1990&count=20&points=100");
    EXPECT_EQ(stretch["first"], 1990);
    ASSERT_EQ(stretch["data"].size(), 20u);
    EXPECT_EQ(stretch["data"][0], 490);
    EXPECT_EQ(stretch["data"][10], -500);
    const Json binned = get("/api/traces/0/samples?first=0&count=10000000&points=100000");
    EXPECT_EQ(binned["min"].size(), 8192u);
    EXPECT_EQ(get("/api/traces/0/samples?first=9999990")["data"].size(), 10u);
    EXPECT_EQ(client.Get("/api/traces/0/samples?first=10000001", authorised)->status, 400);
    EXPECT_EQ(client.Get("/api/traces/0/samples?count=x", authorised)->status, 400);
    EXPECT_EQ(client.Get("/api/traces/9999/samples", authorised)->status, 404);

    // The list comes a page at a time; a section's bins are shared out.
    const Json list = get("/api/traces?count=100000");
    EXPECT_EQ(list["total"], 5001);
    EXPECT_EQ(list["traces"].size(), 2000u);
    EXPECT_EQ(get("/api/traces?first=5000")["traces"].size(), 1u);
    const Json section = get("/api/section?first=0&count=512&points=4096");
    EXPECT_EQ(section["traces"].size(), 512u);
    EXPECT_EQ(section["traces"][0]["min"].size(), 512u);
    server.Stop();
}

TEST_F(ReviewApi, EveryTraceCarriesTheAccountOfItsPick) {
    for (std::size_t id = 0; id < session_->size(); ++id) {
        const Json trace = TraceJson(id);
        const Json& account = trace["account"];
        ASSERT_TRUE(account.is_object()) << id;
        std::vector<int> reported, accepted;
        for (const Json& slot : trace["slots"]) reported.push_back(slot["slot"]);
        for (const Json& candidate : account["candidates"]) {
            if (candidate["accepted"].get<bool>()) accepted.push_back(candidate["slot"]);
            EXPECT_FALSE(candidate["reason"].get<std::string>().empty());
        }
        EXPECT_EQ(accepted, reported) << id;
        EXPECT_EQ(account["outcome"] == "reported", trace["accepted"].get<bool>()) << id;
        EXPECT_EQ(account["errorRatio"]["index"].size(), account["errorRatio"]["value"].size());
    }
}

TEST_F(ReviewApi, ASecondServerCannotTakeThePortAndAStopRightAfterTheStartEnds) {
    ReviewServer second(*session_, RandomToken(), {});
    EXPECT_THROW(second.Bind(port_), std::runtime_error);
    for (int round = 0; round < 20; ++round) {
        ReviewServer quick(*session_, RandomToken(), {});
        quick.Bind(0);
        quick.Start();
        quick.Stop();
    }
}

TEST(ReviewCommand, ThePicksFileGoesBesideTheFirstArgument) {
    EXPECT_EQ(DefaultPicksPath("line1.sg2"), "line1.sg2.picks.csv");
    EXPECT_EQ(DefaultPicksPath("data/shots/"), "data/shots.picks.csv");
    EXPECT_EQ(DefaultPicksPath("/"), "/.picks.csv");
}

}  // namespace
}  // namespace calfirst_tool

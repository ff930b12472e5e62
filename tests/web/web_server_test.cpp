// The server on loopback sockets: framing of requests, limits, stops and the event reports.

#include "web/web_server.h"

#include <gtest/gtest.h>

#include <mutex>

#include "engine/engine_fixture.h"
#include "logging/english.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "support/other_user.h"
#include "web/digest.h"

namespace qf {
namespace {

// Upper bound for each wait in this file: for WaitUntil, for Client::Fill, and as the default for
// Closed and Receives.
constexpr int kWaitMs = 5000;

// Handle runs on the server's connection threads, so the recorded requests are kept under a mutex.
// Requests returns a copy, so a test can index it while more requests arrive.
class RecordingHandler : public WebRequestHandler {
  public:
    void Handle(const WebRequest& request, WebResponse& response) override {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        response.body = u"page " + request.path;
    }
    std::vector<WebRequest> Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    std::mutex mutex_;
    std::vector<WebRequest> requests_;
};

// Polls every 2 ms and returns false instead of failing when kWaitMs passes, so callers wrap it in
// EXPECT or ASSERT.
bool WaitUntil(const std::function<bool()>& condition) {
    const int64_t deadline = MonotonicMs() + kWaitMs;
    while (!condition()) {
        if (MonotonicMs() > deadline) return false;
        SleepMs(2);
    }
    return true;
}

// A browser's side of one connection, from a chosen loopback address.
class Client {
  public:
    // Binding to 127.0.0.lastByte before connecting gives each Client a chosen source address,
    // which the per-address limit tests rely on. Open's result is dereferenced without a check.
    Client(uint16_t port, uint8_t lastByte = 1)
        : socket_(std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Stream))) {
        EXPECT_TRUE(socket_.Bind(SocketAddress::IPv4({127, 0, 0, lastByte})));
        EXPECT_TRUE(
            socket_.Connect(SocketAddress::Loopback(AddressFamily::IPv4, port), 2000, nullptr));
    }
    void Send(const std::string& bytes) {
        EXPECT_TRUE(socket_.SendAll(bytes.data(), bytes.size()));
    }

    // The next complete response (head and Content-Length body); empty when the connection
    // closed or nothing came in time. `headOnly` reads no body (an answer to HEAD).
    std::string Response(bool headOnly = false) {
        // Looks for the blank line, then for a Content-Length before it, and returns head plus
        // body once that many bytes are buffered. Later bytes stay in buffer_ for the next call.
        // Example: a head ending at offset 100 with "Content-Length: 12" needs 100 + 4 + 12 = 116
        // bytes.
        for (;;) {
            const size_t headEnd = buffer_.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                size_t length = 0;
                const size_t at = buffer_.find("Content-Length: ");
                // The at < headEnd test keeps a later pipelined response's Content-Length from
                // being taken for this one.
                if (!headOnly && at != std::string::npos && at < headEnd)
                    length = std::stoul(buffer_.substr(at + 16));
                if (buffer_.size() >= headEnd + 4 + length) {
                    std::string response = buffer_.substr(0, headEnd + 4 + length);
                    buffer_.erase(0, response.size());
                    return response;
                }
            }
            // A timeout or a close before the response is complete yields an empty string.
            if (!Fill()) return {};
        }
    }
    // True when the server closed the connection (after any bytes still on their way).
    bool Closed(int timeoutMs = kWaitMs) {
        // Data that arrives before the close is appended to buffer_, so Leftover shows exactly
        // what the server sent last. A timeout or a read error gives false.
        const int64_t deadline = MonotonicMs() + timeoutMs;
        while (MonotonicMs() < deadline) {
            auto readable = socket_.WaitReadable(int(deadline - MonotonicMs()));
            if (!readable || !*readable) return false;
            char buffer[4096];
            auto n = socket_.Receive(buffer, sizeof buffer);
            if (!n || *n == 0) return true;
            buffer_.append(buffer, *n);
        }
        return false;
    }
    // True once `text` arrived (within `timeoutMs`), the connection still open or not.
    bool Receives(const std::string& text, int timeoutMs = kWaitMs) {
        const int64_t deadline = MonotonicMs() + timeoutMs;
        while (buffer_.find(text) == std::string::npos) {
            // The remaining time is clamped at zero, so WaitReadable never gets a negative wait.
            auto readable =
                socket_.WaitReadable(int(std::max<int64_t>(deadline - MonotonicMs(), 0)));
            if (!readable || !*readable) return false;
            char buffer[4096];
            auto n = socket_.Receive(buffer, sizeof buffer);
            if (!n || *n == 0) return false;
            buffer_.append(buffer, *n);
        }
        return true;
    }
    std::string Leftover() const { return buffer_; }

  private:
    // One read of up to 64 KiB. False on timeout, error or end of stream.
    bool Fill() {
        auto readable = socket_.WaitReadable(kWaitMs);
        if (!readable || !*readable) return false;
        char buffer[65536];
        auto n = socket_.Receive(buffer, sizeof buffer);
        if (!n || *n == 0) return false;
        buffer_.append(buffer, *n);
        return true;
    }

    Socket socket_;
    std::string buffer_;
};

// Keep-alive keeps the connection open across the test's requests. `extra` is inserted before the
// blank line and must end in CRLF.
std::string Get(const std::string& target, const std::string& extra = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n" + extra +
           "\r\n";
}

std::string StatusLine(const std::string& response) {
    return response.substr(0, response.find("\r\n"));
}

// Builds a Digest header with qop=auth. HA1 is MD5 of an empty user name, the realm
// "Quillmark-Ferrox" and the password. The response is MD5 of HA1, the nonce, nc 00000001, cnonce
// "abc", "auth" and MD5 of method and target.
std::string Authorization(const std::string& nonce, const std::string& password,
                          const std::string& target, const std::string& method = "GET") {
    const std::string ha1 = Md5Hex(":Quillmark-Ferrox:" + password);
    const std::string response =
        Md5Hex(ha1 + ":" + nonce + ":00000001:abc:auth:" + Md5Hex(method + ":" + target));
    return "Authorization: Digest username=\"\", nonce=\"" + nonce + "\", uri=\"" + target +
           "\", nc=00000001, cnonce=\"abc\", qop=auth, response=\"" + response + "\"\r\n";
}

// The status line of the answer to one request sent from this process, or, with `user`, from
// a child process of that user.
std::string StatusLineFor(const std::optional<testing::UserIds>& user, uint16_t port,
                          const std::string& request) {
    // Without a user, the request is sent from this process.
    if (!user) {
        Client client(port);
        client.Send(request);
        return StatusLine(client.Response());
    }
    // The lambda runs in a child process under the given user's ids, and Finish returns the status
    // line it produced.
    testing::ChildAsUser child(*user, [&](const std::function<void()>&) {
        Client client(port);
        client.Send(request);
        return StatusLine(client.Response());
    });
    return child.Finish();
}

// Each test gets its own catalog, engine state, log and server. Events are gathered through a
// queue subscribed to the log.
class WebServerTest : public ::testing::Test {
  protected:
    WebServerTest() {
        testing::LoadEnglish(texts_);
        log_.SetOptions(DefaultLogOptions(texts_));
        log_.subscribers().Subscribe(events_);
    }
    // The instance is disabled and applied before it is destroyed, so its listener and connections
    // are stopped first. Only then is the event queue unsubscribed.
    ~WebServerTest() override {
        if (server_) {
            server_->SetEnabled(false);
            server_->Apply(&handler_);
        }
        server_.reset();
        log_.subscribers().Unsubscribe(events_);
    }

    // Forces port 0 so the system picks a free port, and forces Enabled. It replaces any earlier
    // server_, which is why callers that start twice disable the old one first. The callback's
    // port is checked against BoundAddress. startThread_ is read here, so a test must set it
    // before calling Start.
    uint16_t Start(WebServerSettings settings = {}) {
        settings.ListeningPort = 0;
        settings.Enabled = true;
        server_ = std::make_unique<WebServer>(
            engine_, log_, [this](uint16_t port) { boundPort_ = port; }, startThread_);
        server_->Configure(settings);
        EXPECT_EQ(server_->Apply(&handler_), u"SUCCESS");
        EXPECT_TRUE(WaitUntil([&] { return server_->Status() == kWebListening; }));
        EXPECT_EQ(boundPort_, server_->BoundAddress().port());
        return server_->BoundAddress().port();
    }

    // Take drains the entries queued since the last call, so each event is returned only once.
    std::vector<std::string> Events() {
        std::vector<std::string> texts;
        for (const LogEntry& entry : log_.subscribers().Take(events_))
            texts.push_back(TextToUtf8(*entry));
        return texts;
    }

    TextCatalog texts_;
    EngineState engine_;
    ConnectionLog log_{texts_};
    LogQueue events_;
    RecordingHandler handler_;
    // Atomic because the bound-port callback is handed to the server and may run off the test
    // thread.
    std::atomic<uint16_t> boundPort_{0};
    WebServer::ThreadStarter startThread_;  // empty: the platform's threads
    std::unique_ptr<WebServer> server_;
};

// The two heads arrive in one send and must be answered in the same order. A third request on the
// same connection shows it stays usable.
TEST_F(WebServerTest, TwoPipelinedRequestsInOnePacketAreAnsweredInOrder) {
    Client client(Start());
    client.Send(Get("/first") + Get("/second"));
    const std::string first = client.Response();
    const std::string second = client.Response();
    EXPECT_EQ(StatusLine(first), "HTTP/1.1 200 OK");
    EXPECT_NE(first.find("\r\n\r\npage /first"), std::string::npos) << first;
    EXPECT_NE(second.find("\r\n\r\npage /second"), std::string::npos) << second;
    EXPECT_NE(first.find("Server: Quillmark-Ferrox\r\n"), std::string::npos);
    client.Send(Get("/third"));
    EXPECT_NE(client.Response().find("page /third"), std::string::npos);
}

// The lowercase method gets 501, but the connection stays open, and only /after reaches the
// handler.
TEST_F(WebServerTest, ErrorsOfTheHeadAreAnsweredAndTheConnectionGoesOn) {
    Client client(Start());
    client.Send("get / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_EQ(StatusLine(client.Response()), "HTTP/1.1 501 Not Implemented");
    client.Send(Get("/after"));
    EXPECT_NE(client.Response().find("page /after"), std::string::npos);
    EXPECT_TRUE(handler_.Requests().size() == 1);
}

// With no Connection header the head counts as close, so the server ends the connection after its
// one answer.
TEST_F(WebServerTest, WithoutKeepAliveTheConnectionClosesAfterItsAnswer) {
    Client client(Start());
    client.Send("GET /once HTTP/1.1\r\nHost: localhost\r\n\r\n");
    const std::string response = client.Response();
    EXPECT_NE(response.find("Connection: keep-alive"), std::string::npos);
    EXPECT_TRUE(client.Closed());
}

// The 70000-byte body is larger than the 65535 bytes handed on, so the handler sees only the first
// 65535. The connection then closes even though keep-alive was asked for.
TEST_F(WebServerTest, APostOf70000BytesHandsTheFirst65535ToTheHandler) {
    Client client(Start());
    const std::string body(70000, 'x');
    client.Send(
        "POST /form HTTP/1.1\r\nHost: localhost\r\nConnection: keep-alive\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 70000\r\n\r\n" +
        body);
    // The answer survives the unread rest: the server drains before it closes.
    EXPECT_EQ(StatusLine(client.Response()), "HTTP/1.1 200 OK");
    EXPECT_TRUE(client.Closed());
    ASSERT_EQ(handler_.Requests().size(), 1u);
    EXPECT_EQ(handler_.Requests()[0].body.size(), 65535u);
    EXPECT_EQ(handler_.Requests()[0].method, u"POST");
}

// The options and filter pages grow with their rows: a client that proved the password may post
// them whole; every other post is still cut at the buffer.
TEST_F(WebServerTest, OnlyAnAuthenticatedPostOfTheGrowingFormsIsReadBeyondTheBuffer) {
    // `handed` is the body size the handler must see for that path and authentication state.
    struct Case {
        const char* path;
        bool password;
        size_t handed;
    };
    const Case cases[] = {
        {"/PFOOptions/", true, 200000},
        {"/PFOIPFilters/", true, 200000},
        {"/form", true, 65535},
        {"/PFOOptions/", false, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + std::string(c.password ? " with" : " without") + " password");
        WebServerSettings settings;
        if (c.password) settings.AccessPasswordHash = AccessPasswordHashOf(u"pw");
        // The previous case's instance is stopped before Start replaces it.
        if (server_) {
            server_->SetEnabled(false);
            server_->Apply(&handler_);
        }
        const uint16_t port = Start(settings);
        const size_t before = handler_.Requests().size();
        std::string authorization;
        // A first connection fetches the 401 challenge for its nonce. 25 is the length of
        // "WWW-Authenticate: Digest ", so the parameters start right after it.
        if (c.password) {
            Client challenged(port);
            challenged.Send(Get("/"));
            const std::string challenge = challenged.Response();
            authorization = Authorization(
                ReadDigestParameter(
                    challenge.substr(challenge.find("WWW-Authenticate: Digest ") + 25), "nonce"),
                "pw", c.path, "POST");
        }
        Client client(port);
        client.Send("POST " + std::string(c.path) +
                    " HTTP/1.1\r\nHost: localhost\r\nContent-Length: 200000\r\n" + authorization +
                    "\r\n" + std::string(200000, 'x'));
        EXPECT_EQ(StatusLine(client.Response()), "HTTP/1.1 200 OK");
        ASSERT_EQ(handler_.Requests().size(), before + 1);
        EXPECT_EQ(handler_.Requests().back().body.size(), c.handed);
    }
}

// A body of exactly 7 bytes is consumed whole, so the GET that follows it is read as the next
// request.
TEST_F(WebServerTest, APostBodyAndAPipelinedRequestAfterIt) {
    Client client(Start());
    client.Send(
        "POST /form HTTP/1.1\r\nConnection: keep-alive\r\nContent-Length: 7\r\n\r\na=1&b=2" +
        Get("/next"));
    EXPECT_NE(client.Response().find("page /form"), std::string::npos);
    EXPECT_NE(client.Response().find("page /next"), std::string::npos);
    EXPECT_EQ(handler_.Requests()[0].body, u"a=1&b=2");
    // A POST without Content-Length gets no answer at all: the connection closes with nothing in
    // it.
    client.Send("POST /nolength HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_TRUE(client.Closed());
    EXPECT_EQ(client.Leftover(), "");
}

// Each request carries another one after it that a second reader of the stream could take for
// the start of a request: it must never be served.
TEST_F(WebServerTest, NothingAfterAnAmbiguouslyFramedRequestIsServed) {
    // `hidden` is a complete GET. Its size is given as a second or conflicting Content-Length, so
    // a reader trusting that length would serve it as a request.
    const std::string hidden = Get("/hidden");
    const std::string length = std::to_string(hidden.size());
    const struct {
        std::string request;
        const char* status;
    } cases[] = {
        {"POST /form HTTP/1.1\r\nConnection: keep-alive\r\nContent-Length: 0\r\n"
         "Content-Length: " +
             length + "\r\n\r\n" + hidden,
         "HTTP/1.1 400 Bad Request"},
        {"POST /form HTTP/1.1\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n"
         "Content-Length: 4\r\n\r\n0\r\n\r\n" +
             hidden,
         "HTTP/1.1 501 Not Implemented"},
        {"POST /form HTTP/1.1\r\nConnection: keep-alive\r\nContent-Length : 0\r\n"
         "Content-Length: " +
             length + "\r\n\r\n" + hidden,
         "HTTP/1.1 400 Bad Request"},
        {"GET /form HTTP/2.0\r\nConnection: keep-alive\r\n\r\n" + hidden,
         "HTTP/1.1 505 HTTP Version Not Supported"},
        {"GET /form HTTPS/1.1\r\nConnection: keep-alive\r\n\r\n" + hidden,
         "HTTP/1.1 400 Bad Request"},
        {"PUT /form HTTP/1.1\r\nConnection: keep-alive\r\nContent-Length: " + length + "\r\n\r\n" +
             hidden,
         "HTTP/1.1 501 Not Implemented"},
        {"PUT /form HTTP/1.1\r\nConnection: keep-alive\r\nTransfer-Encoding: "
         "chunked\r\n\r\n0\r\n\r\n" +
             hidden,
         "HTTP/1.1 501 Not Implemented"},
        // A GET's body is read by nobody here: the connection ends after the answer.
        {"GET /form HTTP/1.1\r\nConnection: keep-alive\r\nContent-Length: " + length + "\r\n\r\n" +
             hidden,
         "HTTP/1.1 200 OK"},
    };
    // Each case uses a new connection, which must answer once, close, and send nothing more. At
    // the end, no request with path /hidden may have reached the handler.
    const uint16_t port = Start();
    for (const auto& c : cases) {
        Client client(port);
        client.Send(c.request);
        const std::string response = client.Response();
        EXPECT_EQ(StatusLine(response), c.status) << c.request;
        EXPECT_TRUE(client.Closed()) << c.request;
        EXPECT_EQ(client.Leftover(), "") << c.request;
    }
    for (const WebRequest& request : handler_.Requests()) EXPECT_NE(request.path, u"/hidden");
}

// Short limits here; the program's own are 10 s for a request and 15 s between requests.
constexpr WebTimeLimits kShortLimits{300, 700};

// With room for one client address, a connection that sends nothing, part of a request or
// nothing more after its answer must give its place up once its limit passes.
TEST_F(WebServerTest, SilentAndStalledConnectionsGiveUpTheirPlace) {
    // A status of "" means the connection must close without any answer.
    const struct {
        std::string sent;
        const char* status;  // of the last answer before the close, "" for none
        int32_t limitMs;
    } cases[] = {
        {"", "", kShortLimits.requestMs},
        {"GET / HTTP/1.1\r\nHost: 127", "HTTP/1.1 408 Request Timeout", kShortLimits.requestMs},
        {"POST /form HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", "HTTP/1.1 408 Request Timeout",
         kShortLimits.requestMs},
        {Get("/"), "HTTP/1.1 200 OK", kShortLimits.keepAliveIdleMs},
    };
    // With room for one client, a stalled connection blocks every other client until its limit
    // passes.
    WebServerSettings settings;
    settings.MaxSimultaneousClients = 1;
    settings.timeLimits = kShortLimits;
    const uint16_t port = Start(settings);
    for (const auto& c : cases) {
        // The previous case's connections must be gone before timing starts.
        ASSERT_TRUE(WaitUntil([&] { return server_->ConnectionCount() == 0; }));
        const int64_t start = MonotonicMs();
        Client stalled(port, 2);
        if (!c.sent.empty()) stalled.Send(c.sent);
        EXPECT_TRUE(stalled.Closed()) << c.sent;
        // 50 ms of slack allows for timer granularity. The close must not come noticeably before
        // the limit.
        EXPECT_GE(MonotonicMs() - start, c.limitMs - 50) << c.sent;
        // Keeps the text from the last "HTTP/1.1 " onward, or empty when no answer came, so the
        // silent case yields a status line of "".
        std::string last = stalled.Leftover();
        last = last.substr(last.rfind("HTTP/1.1 ") == std::string::npos ? last.size()
                                                                        : last.rfind("HTTP/1.1 "));
        EXPECT_EQ(StatusLine(last), c.status) << c.sent;
        EXPECT_TRUE(WaitUntil([&] { return server_->ConnectionCount() == 0; }));
        Client next(port, 3);
        next.Send(Get("/next"));
        EXPECT_NE(next.Response().find("page /next"), std::string::npos) << c.sent;
    }
    // The POST whose body never completed must never reach the handler.
    for (const WebRequest& request : handler_.Requests()) EXPECT_NE(request.path, u"/form");
}

// A head that keeps trickling in must still be whole within the limit of its request.
TEST_F(WebServerTest, ATrickledHeadIsCutOffAtItsLimit) {
    // One byte is sent per step, and only while no answer has come within 40 ms. The 63-byte head
    // at 40 ms per byte would take about 2.5 s, far past the 300 ms limit. The loop stops after
    // 900 ms.
    WebServerSettings settings;
    settings.timeLimits = kShortLimits;
    Client client(Start(settings));
    const std::string head = Get("/slow");
    const int64_t start = MonotonicMs();
    for (size_t i = 0; i < head.size() && MonotonicMs() - start < 3 * kShortLimits.requestMs; ++i) {
        if (!client.Receives("HTTP/1.1", 40)) client.Send(head.substr(i, 1));
    }
    EXPECT_EQ(StatusLine(client.Leftover()), "HTTP/1.1 408 Request Timeout");
    EXPECT_TRUE(handler_.Requests().empty());
}

// The log tail page streams for as long as the browser stays: its connection is not idle.
TEST_F(WebServerTest, ALogTailOutlivesTheIdleLimit) {
    WebServerSettings settings;
    settings.timeLimits = kShortLimits;
    const uint16_t port = Start(settings);
    Client tail(port);
    tail.Send(Get("/LogTail/"));
    EXPECT_TRUE(tail.Receives("HTTP/1.1 200 OK"));
    SleepMs(2 * kShortLimits.keepAliveIdleMs);
    Client other(port, 2);
    other.Send(Get("/later"));
    EXPECT_FALSE(other.Response().empty());
    EXPECT_TRUE(tail.Receives("/later"));
}

// At most 5 connections per address and 3 distinct addresses. A sixth connection from .1 and a
// fourth address, .4, are both closed at once and get no bytes.
TEST_F(WebServerTest, PerAddressLimitsCloseExtraConnectionsAtOnce) {
    WebServerSettings settings;
    settings.MaxConnectionsPerIP = 5;
    settings.MaxSimultaneousClients = 3;
    const uint16_t port = Start(settings);
    std::vector<std::unique_ptr<Client>> held;
    const auto open = [&](uint8_t address) {
        held.push_back(std::make_unique<Client>(port, address));
        held.back()->Send(Get("/"));
        return !held.back()->Response().empty();
    };
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(open(1));
    Client sixth(port, 1);
    EXPECT_TRUE(sixth.Closed(1000));
    EXPECT_EQ(sixth.Leftover(), "");
    EXPECT_TRUE(open(2));
    EXPECT_TRUE(open(3));
    Client fourthAddress(port, 4);
    EXPECT_TRUE(fourthAddress.Closed(1000));
    // .2 already counts among the three addresses and has one connection, so a second one is
    // accepted.
    EXPECT_TRUE(open(2));  // below its own limit
    held.erase(held.begin());
    // 5 from .1, 2 from .2 and 1 from .3 make 8. Dropping one from .1 leaves 7, so .1 is below its
    // limit again.
    EXPECT_TRUE(WaitUntil([&] { return server_->ConnectionCount() == 7; }));
    EXPECT_TRUE(open(1));
}

// Disabling must close a connection held open by keep-alive and bring the count to zero. Enabling
// again must listen again.
TEST_F(WebServerTest, DisablingClosesAHeldKeepAliveConnection) {
    Client client(Start());
    client.Send(Get("/"));
    EXPECT_FALSE(client.Response().empty());
    server_->SetEnabled(false);
    EXPECT_EQ(server_->Apply(&handler_), u"SUCCESS");
    EXPECT_TRUE(client.Closed(2000));
    EXPECT_TRUE(WaitUntil([&] { return server_->Status() == kWebStopped; }));
    EXPECT_TRUE(WaitUntil([&] { return server_->ConnectionCount() == 0; }));
    server_->SetEnabled(true);
    server_->Apply(&handler_);
    EXPECT_TRUE(WaitUntil([&] { return server_->Status() == kWebListening; }));
}

// A stop that comes while a connection's thread fails to start must find the connection
// still alive or not at all: the start destroys what it was given, the stop shuts down every
// listed socket (AddressSanitizer reports a freed one).
TEST_F(WebServerTest, AStopWhileAConnectionThreadFailsToStartReachesNoFreedConnection) {
    // Other threads start normally. For "WebConnection" the starter drops the body, stops the
    // server from inside the start, and reports failure. The client must then see a close with no
    // bytes, after exactly one failed start.
    std::atomic<int> failedStarts{0};
    startThread_ = [&](const char* name, std::function<void()> body) {
        if (std::string_view(name) != "WebConnection") return StartThread(name, body).ok();
        body = nullptr;
        ++failedStarts;
        server_->SetEnabled(false);
        server_->Apply(&handler_);
        return false;
    };
    Client client(Start());
    EXPECT_TRUE(client.Closed());
    EXPECT_EQ(client.Leftover(), "");
    EXPECT_EQ(failedStarts, 1);
    EXPECT_TRUE(WaitUntil([&] { return server_->Status() == kWebStopped; }));
    EXPECT_EQ(server_->ConnectionCount(), 0u);
}

// The restart waits for the old dispatcher, so the instance never stands stopped waiting
// for the automatic restart.
TEST_F(WebServerTest, ARestartComesBackWithoutAPauseAndAnswers) {
    // During the 300 ms after Restart, polled every 1 ms, Status must never read kWebStopped.
    Start();
    server_->Restart();
    const int64_t watchUntil = MonotonicMs() + 300;
    while (MonotonicMs() < watchUntil) {
        ASSERT_NE(server_->Status(), kWebStopped);
        SleepMs(1);
    }
    ASSERT_TRUE(WaitUntil([&] { return server_->Status() == kWebListening; }));
    Client client(server_->BoundAddress().port());
    client.Send(Get("/x"));
    EXPECT_NE(client.Response().find("page /x"), std::string::npos);
}

TEST_F(WebServerTest, AnInstanceThatCouldNotBindIsRestartedOnceItsPortIsFree) {
    // The occupant holds a loopback port so the instance's bind fails. Once the port is free,
    // RestartIfMoved must restart it on the same port.
    auto occupant = Socket::Open(AddressFamily::IPv4, SocketType::Stream);
    ASSERT_TRUE(occupant && occupant->Bind(SocketAddress::Loopback(AddressFamily::IPv4)) &&
                occupant->Listen(1));
    const uint16_t port = occupant->LocalAddress()->port();
    WebServerSettings settings;
    settings.ListeningPort = port;
    settings.Enabled = true;
    server_ = std::make_unique<WebServer>(engine_, log_, nullptr);
    server_->Configure(settings);
    server_->Apply(&handler_);
    EXPECT_TRUE(WaitUntil([&] { return server_->Status() == kWebBindFailed; }));
    EXPECT_TRUE(server_->Stopped());
    EXPECT_TRUE(server_->NeedsRestart());
    occupant->Close();
    EXPECT_TRUE(server_->RestartIfMoved());
    EXPECT_TRUE(WaitUntil([&] { return server_->Status() == kWebListening; }));
    EXPECT_FALSE(server_->NeedsRestart());
    Client client(port);
    client.Send(Get("/x"));
    EXPECT_NE(client.Response().find("page /x"), std::string::npos);
}

// Three requests get three answers but only two events. The bare "/PFOStatus/" is not reported,
// while the same path with a query is.
TEST_F(WebServerTest, EveryRequestButTheStatusFeedIsReported) {
    Client client(Start());
    client.Send(Get("/PFOStatus/") + Get("/PFOStatus/?x=1") + Get("/missing"));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(client.Response().empty());
    std::vector<std::string> events;
    EXPECT_TRUE(WaitUntil([&] {
        for (std::string& e : Events()) events.push_back(e);
        return events.size() >= 2;
    }));
    ASSERT_EQ(events.size(), 2u);
    // An event holds the status, and the method and target in brackets.
    EXPECT_NE(events[0].find("200 OK [GET /PFOStatus/?x=1]"), std::string::npos) << events[0];
    EXPECT_NE(events[0].find("HTTP"), std::string::npos);
    EXPECT_NE(events[1].find("[GET /missing]"), std::string::npos) << events[1];
}

// CR and LF in the reported request appear as \x0D\x0A escapes, so no line feed occurs from the
// event's third character on.
TEST_F(WebServerTest, AReportedRequestCannotForgeALogLine) {
    Client client(Start());
    client.Send("QXLOG\r\nForged|HTTP|1|1|6.6.6.6\r\n\r\n");
    EXPECT_FALSE(client.Response().empty());
    std::vector<std::string> events;
    EXPECT_TRUE(WaitUntil([&] {
        for (std::string& e : Events()) events.push_back(e);
        return !events.empty();
    }));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find("[QXLOG\\x0D\\x0AForged|HTTP|1|1|6.6.6.6\\x0D\\x0A"),
              std::string::npos)
        << events[0];
    EXPECT_EQ(events[0].find('\n', 2), std::string::npos) << events[0];
}

// The HEAD answer carries the image's Content-Type, no "Content-Length: 0" line and no body. This
// is shown by the next response parsing as the test page. ClientInfo echoes the header names
// lowercased and their values HTML-escaped. None of these built-in answers reach the handler.
TEST_F(WebServerTest, BuiltInAnswersAndHead) {
    Client client(Start());
    client.Send("HEAD /Ethernet_Plug.png HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    const std::string head = client.Response(true);
    EXPECT_NE(head.find("Content-Type: image/png\r\n"), std::string::npos);
    EXPECT_EQ(head.find("Content-Length: 0\r\n"), std::string::npos);
    client.Send(Get("/ConnectionTest.html?CacheBuster=1"));
    const std::string test = client.Response();  // the image's bytes did not come
    EXPECT_NE(test.find("Hello. This is a connection test."), std::string::npos) << test;
    client.Send(Get("/ClientInfo/", "X-Note: <b>\r\n"));
    const std::string info = client.Response();
    EXPECT_NE(info.find("127.0.0.1"), std::string::npos);
    EXPECT_NE(info.find("x-note: &lt;b&gt;"), std::string::npos);
    EXPECT_TRUE(handler_.Requests().empty());
}

TEST_F(WebServerTest, WithoutAPasswordOnlyThisServersNamesMayReachIt) {
    WebServerSettings settings;
    settings.AllowedHostNames = {u"Admin.Example"};
    const uint16_t port = Start(settings);
    const struct {
        std::string host;
        bool allowed;
    } cases[] = {
        {"localhost:" + std::to_string(port), true},
        {"127.0.0.1", true},
        {"[::1]:8060", true},
        {"admin.example", true},
        {"", true},
        {"rebound.example", false},
        {"192.0.2.99", false},
    };
    uint8_t source = 1;
    for (const auto& c : cases) {
        // A client address each: the previous cases' connections may still count against
        // the per-address limit while their server threads finish.
        Client client(port, source++);
        client.Send("GET /ConnectionTest.html HTTP/1.1\r\n" +
                    (c.host.empty() ? std::string() : "Host: " + c.host + "\r\n") + "\r\n");
        EXPECT_EQ(StatusLine(client.Response()),
                  c.allowed ? "HTTP/1.1 200 OK" : "HTTP/1.1 421 Misdirected Request")
            << c.host;
    }
}

// With a password set, even a foreign Host gets the 401 challenge, and the connection closes after
// it. The 40-character nonce is then reused from new connections.
TEST_F(WebServerTest, DigestChallengesAndAccepts) {
    WebServerSettings settings;
    settings.AccessPasswordHash = AccessPasswordHashOf(u"pw");
    Client client(Start(settings));
    client.Send(Get("/ConnectionTest.html", "Host: rebound.example\r\n"));
    const std::string challenge = client.Response();
    EXPECT_EQ(StatusLine(challenge), "HTTP/1.1 401 Unauthorized");
    const std::string nonce = ReadDigestParameter(
        challenge.substr(challenge.find("WWW-Authenticate: Digest ") + 25), "nonce");
    ASSERT_EQ(nonce.size(), 40u);
    EXPECT_TRUE(client.Closed());

    Client good(server_->BoundAddress().port());
    good.Send(Get("/Plus.gif", Authorization(nonce, "pw", "/Plus.gif")));
    const std::string image = good.Response();
    EXPECT_EQ(StatusLine(image), "HTTP/1.1 200 OK");
    // A correct answer brings the next nonce in Authentication-Info.
    EXPECT_NE(image.find("Authentication-Info: nextnonce=\""), std::string::npos);
    Client bad(server_->BoundAddress().port());
    bad.Send(Get("/Plus.gif", Authorization(nonce, "wrong", "/Plus.gif")));
    EXPECT_EQ(StatusLine(bad.Response()), "HTTP/1.1 401 Unauthorised");
}

// Loopback is every local user's: the service's instance serves another user only with the
// password, and, while there is none, only root and the program's own user.
TEST_F(WebServerTest, WithoutAPasswordOnlyRootAndTheProgramsOwnUserAreServed) {
    // NobodyIfRoot gives the ids of nobody only when running as root. An empty optional stands for
    // this process's own user.
    const std::optional<testing::UserIds> nobody = testing::NobodyIfRoot();
    if (!nobody) GTEST_SKIP() << "needs root to connect as the user nobody";
    const std::optional<testing::UserIds> self;
    const struct {
        bool restricted;
        bool password;
        std::optional<testing::UserIds> user;
        bool credentials;
        std::string status;
    } cases[] = {
        {true, false, self, false, "HTTP/1.1 200 OK"},
        {true, false, nobody, false, "HTTP/1.1 403 Forbidden"},
        {true, true, nobody, false, "HTTP/1.1 401 Unauthorized"},
        {true, true, nobody, true, "HTTP/1.1 200 OK"},
        {true, true, self, false, "HTTP/1.1 401 Unauthorized"},
        {false, false, nobody, false, "HTTP/1.1 200 OK"},
    };
    // restricted means WithoutPasswordOnlyRootAndOwnUser. Once a password is set, even this
    // process's user is challenged, and another user passes only with credentials.
    for (const auto& c : cases) {
        WebServerSettings settings;
        settings.WithoutPasswordOnlyRootAndOwnUser = c.restricted;
        if (c.password) settings.AccessPasswordHash = AccessPasswordHashOf(u"pw");
        const uint16_t port = Start(settings);
        std::string authorization;
        if (c.credentials) {
            Client challenged(port);
            challenged.Send(Get("/page"));
            const std::string challenge = challenged.Response();
            // The challenge is fetched from this process, and its nonce is then used by the
            // request sent as the case's user.
            const std::string nonce = ReadDigestParameter(
                challenge.substr(challenge.find("WWW-Authenticate: Digest ") + 25), "nonce");
            authorization = Authorization(nonce, "pw", "/page");
        }
        const std::string request = "GET /page HTTP/1.1\r\nHost: 127.0.0.1\r\n" + authorization +
                                    "Connection: close\r\n\r\n";
        EXPECT_EQ(StatusLineFor(c.user, port, request), c.status)
            << "restricted " << c.restricted << ", password " << c.password << ", as "
            << (c.user ? "nobody" : "this process's user") << ", credentials " << c.credentials;
    }
}

}  // namespace
}  // namespace qf

/*
 * Serves one accepted HTTP connection until it closes. Run loops reading a request head into
 * buffer_; ServeRequest parses it, and Answer checks the digest, the Host header or the peer's
 * owner before AnswerGet or AnswerPost reply from built-in content or the installed handler.
 * buffer_ carries bytes received after one head into the next round, while received_ and sent_ are
 * reset for each request. Every reply goes through Send and each finished request through Report
 * into the connection log. When the loop ends, DrainAndClose shuts the sending side and discards
 * what the client still sends, for a short time.
 */
#include "web/connection.h"

#include <chrono>
#include <new>

#include "base/text_tools.h"
#include "net/address.h"
#include "net/interfaces.h"
#include "platform/clock.h"
#include "platform/name_lookup.h"
#include "platform/peer_owner.h"
#include "platform/process.h"
#include "platform/random.h"
#include "web/codecs.h"
#include "web/html.h"
#include "web/http_date.h"
#include "web/log_tail.h"
#include "web/responses.h"

namespace qf {
namespace {

// Paths of 30 units or more skip the image lookup, which refuses them by its own limit of 29
// anyway.
constexpr size_t kImagePathLimit = 30;
constexpr int kDrainMs = 200;
constexpr size_t kDrainBytes = 1 << 20;
constexpr int kLogTailPollMs = 30;
constexpr std::string_view kNoRequest = "None (no request made)";
constexpr std::string_view kNoLength = "None (no Content-Length)";
// The raw target of the main page's status polling; requests for exactly this target are left out
// of the connection log.
constexpr std::string_view kStatusFeed = "/PFOStatus/";

// Seconds since the Unix epoch, cut to 32 bits: the time CheckDigest and MakeNonce work with.
uint32_t UnixSeconds() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

std::string_view FirstLine(std::string_view text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

bool IsLoopback(const SocketAddress& address) {
    // Any 127.x.x.x IPv4 address counts as loopback, but for IPv6 only ::1 does.
    if (address.isIPv4()) return address.ipv4Bytes()[0] == 127;
    return address == SocketAddress::Loopback(AddressFamily::IPv6);
}

// The answer to a head after which nothing on the connection can be trusted to be a request.
std::pair<std::string_view, std::string_view> ClosingRefusal(HeadProblem problem) {
    switch (problem) {
        case HeadProblem::UnsupportedVersion:
            return {kVersionNotSupported, "This server speaks HTTP/1.0 and HTTP/1.1."};
        case HeadProblem::TransferEncoding:
            return {kNotImplemented,
                    "Transfer encodings are not implemented: send a body with one "
                    "Content-Length."};
        default: return {kBadRequest, "The request sent by your browser was not understood."};
    }
}

}  // namespace

ConnectionServer::ConnectionServer(WebServer& server, WebServer::Connection& connection)
    : server_(server),
      connection_(connection),
      socket_(connection.socket),
      limits_(server.SettingsSnapshot().timeLimits) {}

void ConnectionServer::Run() {
    // The first head must start within requestMs; each later head on a kept-alive connection gets
    // keepAliveIdleMs to start.
    for (int32_t waitMs = limits_.requestMs;; waitMs = limits_.keepAliveIdleMs) {
        received_ = sent_ = 0;
        size_t headEnd = 0;
        const Receipt receipt = ReceiveHead(headEnd, waitMs);
        if (receipt == Receipt::None) {
            // A connection closed or failed before any byte is logged with a note instead of a
            // status code.
            Report(std::string(kNoRequest), "", "");
            break;
        }
        if (receipt == Receipt::TimedOut) {
            Report(AnswerTimeout().status, "", "");
            break;
        }
        // Complete and truncated heads are both served; only the returned keep-alive decides
        // whether another round follows.
        if (!ServeRequest(headEnd, receipt == Receipt::Truncated)) break;
    }
    DrainAndClose();
}

ConnectionServer::Receipt ConnectionServer::ReceiveHead(size_t& headEnd, int32_t waitMs) {
    timedOut_ = false;
    // Bytes already left in the buffer mean the next request has begun, so it gets requestMs
    // rather than the idle wait.
    deadline_ = MonotonicMs() + (buffer_.empty() ? waitMs : limits_.requestMs);
    for (;;) {
        const std::string_view window =
            std::string_view(buffer_).substr(0, std::min(buffer_.size(), kHeadBufferSize));
        if (const std::optional<size_t> end = FindHeadEnd(window)) {
            headEnd = *end;
            return Receipt::Complete;
        }
        // A full buffer without the end of the head is served as a cut head, and the connection
        // closes after the answer.
        if (buffer_.size() >= kHeadBufferSize) {
            headEnd = kHeadBufferSize;
            return Receipt::Truncated;
        }
        const size_t old = buffer_.size();
        // The string is grown to full size so Receive writes straight into it, then shrunk to what
        // arrived.
        buffer_.resize(kHeadBufferSize);
        const size_t got = ReceiveInTime(buffer_.data() + old, kHeadBufferSize - old);
        buffer_.resize(old + got);
        // With no bytes received, an empty buffer counts as no request even after a timeout; a
        // timeout with some bytes gets 408; a close or error mid-head serves what arrived as a
        // truncated head.
        if (got == 0) {
            if (buffer_.empty()) return Receipt::None;
            if (timedOut_) return Receipt::TimedOut;
            headEnd = buffer_.size();
            return Receipt::Truncated;
        }
        // The request's own time starts with its first byte.
        if (old == 0) deadline_ = MonotonicMs() + limits_.requestMs;
    }
}

size_t ConnectionServer::ReceiveInTime(char* buffer, size_t size) {
    const int64_t left = deadline_ - MonotonicMs();
    // A remainder at or below zero waits 0 ms, which only polls.
    const Result<bool> readable = socket_.WaitReadable(int(std::max<int64_t>(left, 0)));
    // A wait error reads as a close: zero bytes with timedOut_ left false, as does a receive error
    // below.
    if (!readable) return 0;
    if (!*readable) {
        timedOut_ = true;
        return 0;
    }
    const Result<size_t> n = socket_.Receive(buffer, size);
    const size_t got = n ? *n : 0;
    received_ += double(got);
    return got;
}

ConnectionServer::Outcome ConnectionServer::AnswerTimeout() {
    Send(ClosingErrorResponse(kRequestTimeout, "The request did not arrive in time.",
                              HttpDateNow()));
    return {std::string(kRequestTimeout), false};
}

// False when the connection ends after this request.
bool ConnectionServer::ServeRequest(size_t headEnd, bool truncated) {
    // The head is copied out and removed, so buffer_ then starts with whatever followed it: a POST
    // body or the next pipelined request.
    const std::string headBytes = buffer_.substr(0, headEnd);
    buffer_.erase(0, headEnd);
    Outcome outcome;
    RequestHead head;
    try {
        head = ParseRequestHead(headBytes);
        // A head cut short leaves the rest of the stream unreadable as requests.
        // A body that no request of this server reads would be read as the next request.
        const bool unreadBody = head.method != Method::Post && head.contentLength > 0;
        outcome = Answer(head, head.keepAlive && !truncated && !unreadBody);
    } catch (const std::bad_alloc&) {
        Send(TooLargeResponse(HttpDateNow(), head.method != Method::Head));
        outcome = {std::string(kTooLarge), false};
    }
    if (head.rawTarget != kStatusFeed) Report(outcome.status, head.methodText, head.rawTarget);
    return outcome.keepAlive;
}

ConnectionServer::Outcome ConnectionServer::Answer(const RequestHead& head, bool keepAlive) {
    const std::string date = HttpDateNow();
    // An unknown method or an unterminated target keeps the caller's keep-alive decision; every
    // other head problem closes.
    if (head.problem == HeadProblem::UnknownMethod) {
        Send(ErrorResponse(kNotImplemented, date));
        return {std::string(kNotImplemented), keepAlive};
    }
    if (head.problem == HeadProblem::UnterminatedTarget) {
        Send(ErrorResponse(kBadRequest, date));
        return {std::string(kBadRequest), keepAlive};
    }
    if (head.problem != HeadProblem::None) {
        const auto [status, explanation] = ClosingRefusal(head.problem);
        Send(ClosingErrorResponse(status, explanation, date));
        return {std::string(status), false};
    }
    const WebServerSettings settings = server_.SettingsSnapshot();
    std::string authenticationInfo;
    bool authenticated = false;
    // A scraper on this machine may read the metrics without answering a digest challenge;
    // the Host check still keeps a foreign page's name from reaching them.
    const bool openMetrics = settings.LoopbackMetricsWithoutPassword &&
                             head.method != Method::Post && head.path == u"/metrics" &&
                             IsLoopback(connection_.peer);
    // With a password set, the digest check takes the place of the Host and owner checks; without
    // one, the Host must name this machine and, if configured, the peer must be root or the
    // server's own user.
    if (!settings.AccessPasswordHash.empty() && !openMetrics) {
        const uint32_t now = UnixSeconds();
        const DigestCheck check = CheckDigest(
            {head.methodText, head.rawTarget, head.authorization, connection_.client, now},
            TextToUtf8(settings.AccessPasswordHash), server_.secrets_);
        if (check.outcome != DigestOutcome::Accepted) {
            Send(UnauthorizedResponse(check.outcome, date,
                                      MakeNonce(now, connection_.client, server_.secrets_),
                                      server_.secrets_, head.method != Method::Head));
            // Every refused digest ends the connection; the logged status text depends on why it
            // was refused.
            return {std::string(RefusalStatusText(check.outcome)), false};
        }
        // Passed on only to image answers; handler answers are sent without it.
        authenticationInfo = check.authenticationInfo;
        authenticated = true;
    } else if (!HostAllowed(head.host, settings)) {
        Send(MisdirectedResponse(date));
        return {std::string(kMisdirected), false};
    } else if (settings.WithoutPasswordOnlyRootAndOwnUser && !openMetrics &&
               !PeerIsRootOrOwnUser()) {
        Send(ForbiddenResponse(date));
        return {std::string(kForbidden), false};
    }
    // HEAD takes the GET path, with only the body left out of each answer.
    if (head.method == Method::Post) return AnswerPost(head, keepAlive, authenticated);
    return AnswerGet(head, authenticationInfo, keepAlive);
}

ConnectionServer::Outcome ConnectionServer::AnswerGet(const RequestHead& head,
                                                      const std::string& authenticationInfo,
                                                      bool keepAlive) {
    const bool withBody = head.method != Method::Head;
    const std::string path = TextToUtf8(head.path);
    if (head.path.size() < kImagePathLimit) {
        if (const std::optional<BuiltinImage> image = FindBuiltinImage(path)) {
            Send(ImageResponse(*image, HttpDateNow(), authenticationInfo, withBody));
            return {"200 OK", keepAlive};
        }
    }
    if (path == "/ConnectionTest.html") {
        Send(ConnectionTestResponse(HttpDateNow(), withBody));
        return {"200 OK", keepAlive};
    }
    if (path == "/ClientInfo/") {
        // A failed reverse lookup shows the numeric client address in place of a name.
        const Result<std::string> name = LookupAddressName(connection_.peer);
        Send(ClientInfoResponse(
            {head.host, connection_.client, name ? *name : connection_.client, head.text},
            HttpDateNow(), withBody));
        return {"200 OK", keepAlive};
    }
    if (path == "/LogTail/") {
        StreamLogTail(head);
        // The log tail streams until the browser leaves, so the connection is never reused.
        return {"200 OK", false};
    }
    return CallHandler(head, u"GET", {}, keepAlive);
}

ConnectionServer::Outcome ConnectionServer::AnswerPost(const RequestHead& head, bool keepAlive,
                                                       bool authenticated) {
    // Without a Content-Length the body's end is unknown: nothing is sent, the connection closes,
    // and the log shows a note as status.
    if (head.contentLength < 0) return {std::string(kNoLength), false};
    // The limit depends on the path and on whether the client authenticated; with a limit of 4096,
    // a Content-Length of 5000 reads 4096 bytes, passes them on, and then closes.
    const size_t limit = PostBodyLimit(head.path, authenticated);
    const size_t wanted = std::min<size_t>(size_t(head.contentLength), limit);
    // Body bytes that arrived together with the head are taken first.
    std::string body = buffer_.substr(0, std::min(buffer_.size(), wanted));
    buffer_.erase(0, body.size());
    while (body.size() < wanted) {
        const size_t old = body.size();
        body.resize(wanted);
        const size_t got = ReceiveInTime(body.data() + old, wanted - old);
        body.resize(old + got);
        if (timedOut_) return AnswerTimeout();
        // A peer that closes early has its partial body handled, but no further request is read.
        if (got == 0) {
            keepAlive = false;
            break;
        }
    }
    // The bytes beyond the buffer are not read, so nothing after them can be a request.
    if (size_t(head.contentLength) > limit) keepAlive = false;
    return CallHandler(head, u"POST", Utf8ToText(body), keepAlive);
}

ConnectionServer::Outcome ConnectionServer::CallHandler(const RequestHead& head, Text method,
                                                        Text body, bool keepAlive) {
    WebRequestHandler* handler = nullptr;
    {
        std::lock_guard lock(server_.Lock);
        handler = server_.handler_;
    }
    WebRequest request;
    request.serverAddress = server_.BoundAddress();
    request.path = head.path;
    request.query = head.query;
    request.method = std::move(method);
    request.body = std::move(body);
    request.host = HandlerHostText(head.host);
    request.userAgent = Utf8ToText(head.userAgent);
    request.hostHeader = Utf8ToText(head.host);
    request.origin = Utf8ToText(head.origin);
    request.referer = Utf8ToText(head.referer);
    request.client = connection_.peer;
    WebResponse response;
    handler->Handle(request, response);
    Send(HandlerResponse(response, HttpDateNow(), head.method != Method::Head));
    return {HeaderValue(response.status), keepAlive};
}

void ConnectionServer::StreamLogTail(const RequestHead& head) {
    // 16 random bytes as 32 uppercase hexadecimal digits make each stream's cache buster
    // different.
    const std::array<uint8_t, 16> random = RandomBytes16();
    const std::string cacheBuster =
        HexEncode({reinterpret_cast<const char*>(random.data()), random.size()}, true);
    const TextCatalog& texts = server_.log_.texts();
    // If the page head cannot be sent, the browser is gone and no subscription is made.
    if (!Send(LogTailResponseHead(HttpDateNow()) +
              LogTailPage(texts, cacheBuster, BrowserVersion(Utf8ToText(head.userAgent)))))
        return;
    LogSubscribers& subscribers = server_.log_.subscribers();
    LogQueue queue;
    subscribers.Subscribe(queue);
    bool open = true;
    while (open && !server_.engine_.ThreadStopFlag) {
        // The wait also notices the browser leaving and a stop's shutdown.
        const Result<bool> readable = socket_.WaitReadable(kLogTailPollMs);
        if (!readable) break;
        // Whatever the browser sends is read and dropped; a zero-byte read means it closed.
        if (*readable) {
            char discard[512];
            const Result<size_t> n = socket_.Receive(discard, sizeof discard);
            if (!n || *n == 0) break;
        }
        for (const LogEntry& entry : subscribers.Take(queue))
            if (open) open = Send(LogTailLine(*entry, texts));
    }
    // Every exit from the loop comes here, so the local queue is unsubscribed before it is
    // destroyed.
    subscribers.Unsubscribe(queue);
}

bool ConnectionServer::HostAllowed(const std::string& host,
                                   const WebServerSettings& settings) const {
    // The port and trailing dots are removed and the case is folded, so "LocalHost.:8080" becomes
    // "localhost".
    std::string name = AsciiLowerBytes(HostWithoutPort(host));
    while (!name.empty() && name.back() == '.') name.pop_back();
    if (name.empty() || name == "localhost") return true;
    const Text nameText = Utf8ToText(name);
    // A numeric host must be loopback, the bound address or an address of one of this machine's
    // interfaces; a name must be the machine's name, its first label, the listening address text
    // or an allowed name.
    if (IsNumericAddressText(nameText)) {
        const SocketAddress address = ParseAddress(nameText, false);
        if (IsLoopback(address)) return true;
        SocketAddress bound = server_.BoundAddress();
        // The port is zeroed so the comparison ignores it.
        bound.setPort(0);
        if (address == bound) return true;
        for (const InterfaceEntry& entry : EnumerateInterfaces())
            if (CompareAddresses(entry.address, address, false) == 0) return true;
        return false;
    }
    const std::string machine = AsciiLowerBytes(LocalHostName());
    // A machine named "box.lan" accepts both "box.lan" and "box".
    if (name == machine || name == machine.substr(0, machine.find('.'))) return true;
    if (nameText == AsciiLowerText(settings.ListeningAddress)) return true;
    for (const Text& allowed : settings.AllowedHostNames)
        if (nameText == TrimTrailingCharacters(AsciiLowerText(allowed), u".")) return true;
    return false;
}

// Loopback is every local user's: whoever connects, the socket's owner tells who it is.
bool ConnectionServer::PeerIsRootOrOwnUser() {
    // The owner lookup runs once per connection, and its answer is kept in peerIsRootOrOwnUser_
    // for later requests.
    if (!peerIsRootOrOwnUser_) {
        bool trusted = false;
        if (const Result<SocketAddress> local = socket_.LocalAddress()) {
            const Result<uint32_t> owner = LocalPeerOwner(*local, connection_.peer);
            // A failed lookup answers false; owner 0 is root.
            trusted = owner && (*owner == 0 || *owner == EffectiveUserId());
        }
        peerIsRootOrOwnUser_ = trusted;
    }
    return *peerIsRootOrOwnUser_;
}

bool ConnectionServer::Send(const std::string& bytes) {
    // A failed send is not counted in sent_.
    if (!socket_.SendAll(bytes.data(), bytes.size())) return false;
    sent_ += double(bytes.size());
    return true;
}

void ConnectionServer::Report(const std::string& status, const std::string& method,
                              const std::string& rawTarget) {
    ConnectionLog& log = server_.log_;
    if (!log.Wanted()) return;
    const SocketAddress local = server_.BoundAddress();
    LogEntryValues values;
    // Status "200 OK" with further lines, method "GET" and target "/" give "200 OK [GET /]"; the
    // method is cut to 64 bytes.
    values.eventText = Utf8ToText(std::string(FirstLine(status)) + " [" + method.substr(0, 64) +
                                  " " + rawTarget + "]");
    values.localAddress = FormatAddress(local);
    values.localPort = local.port();
    values.clientAddress = Utf8ToText(connection_.client);
    values.clientPort = connection_.peer.port();
    values.protocol = u"HTTP";
    values.clientData = received_;
    values.serverData = sent_;
    log.Offer(values, std::chrono::system_clock::now());
}

void ConnectionServer::DrainAndClose() {
    // The send side is shut first, so the client sees the end of the answers; what it still sends
    // is read and dropped for at most 200 ms or 1 MiB.
    socket_.ShutdownSend();
    const int64_t deadline = MonotonicMs() + kDrainMs;
    char discard[4096];
    for (size_t drained = 0; drained < kDrainBytes;) {
        const int64_t left = deadline - MonotonicMs();
        if (left <= 0) break;
        const Result<bool> readable = socket_.WaitReadable(int(left));
        if (!readable || !*readable) break;
        const Result<size_t> n = socket_.Receive(discard, sizeof discard);
        if (!n || *n == 0) break;
        drained += *n;
    }
}

}  // namespace qf

/*
 * Performs a blocking HTTP GET: resolves the host, connects with the request's timeout, sends a
 * fixed request with Connection: close and reads the whole answer into a buffer capped at
 * kHttpAnswerLimit. A failure at any step comes back as text beginning with "Error" rather than as
 * an error value, so callers always get one Text. When redirects are followed, the first answer's
 * status and Location header decide whether a second GET goes to the new path on the same host and
 * port.
 */
#include "setup/http_client.h"

#include <optional>
#include <string>

#include "base/text_tools.h"
#include "net/address.h"
#include "net/resolver.h"
#include "platform/clock.h"
#include "platform/socket.h"

namespace qf {
namespace {

Text ErrorText(TextView prefix, const SysError& error) {
    return Text(prefix) + Utf8ToText(error.Message());
}

std::string RequestBytes(const HttpGetRequest& request, TextView path) {
    const Text agent = request.userAgent.empty() ? Text(u"unknown") : request.userAgent;
    // Accept-Language is cut to 15 characters; the host goes into the Host header unchanged.
    const Text language = request.language.substr(0, 15);
    return TextToUtf8(u"GET " + Text(path) + u" HTTP/1.1\r\nHost: " + request.host +
                      u"\r\nUser-Agent: " + agent + u"\r\nAccept-Language: " + language +
                      u"\r\nConnection: close\r\n\r\n");
}

// A server may send its answer in several pieces: read until it closes, the limit is reached
// or the time is up.
Result<std::string> ReceiveAnswer(Socket& socket, int timeoutMs) {
    // Allocated at full size and shrunk to what arrived, so an answer of exactly the limit ends
    // the loop without another read.
    std::string answer(kHttpAnswerLimit, '\0');
    size_t filled = 0;
    const int64_t deadline = MonotonicMs() + timeoutMs;
    while (filled < answer.size()) {
        const int64_t left = deadline - MonotonicMs();
        if (left <= 0) break;
        // Each wait gets only what is left of one deadline for the whole answer: 20000 ms in total
        // with 15000 spent leaves 5000.
        auto readable = socket.WaitReadable(int(left));
        if (!readable) return readable.error();
        if (!*readable) break;
        auto got = socket.Receive(answer.data() + filled, answer.size() - filled);
        if (!got) {
            if (got.error().kind() == ErrorKind::Interrupted) continue;
            return got.error();
        }
        // 0 bytes is the server's close, which with Connection: close ends the answer.
        if (*got == 0) break;
        filled += *got;
    }
    answer.resize(filled);
    return answer;
}

Text GetOnce(const HttpGetRequest& request, TextView path) {
    const std::optional<Text> address = ResolveHostName(request.host, nullptr);
    if (!address) return u"Error: " + Utf8ToText("cannot resolve " + TextToUtf8(request.host));
    SocketAddress peer = ParseAddress(*address, false);
    peer.setPort(request.port);
    auto socket = Socket::Open(peer.family(), SocketType::Stream);
    if (!socket) return ErrorText(u"Error: ", socket.error());
    if (Status connected = socket->Connect(peer, request.timeoutMs, nullptr); !connected)
        return ErrorText(u"Error: ", connected.error());
    const std::string bytes = RequestBytes(request, path);
    if (Status sent = socket->SendAll(bytes.data(), bytes.size()); !sent)
        return ErrorText(u"Error: ", sent.error());
    auto answer = ReceiveAnswer(*socket, request.timeoutMs);
    // The connection is ended before the answer is examined, whether the read succeeded or not.
    socket->Shutdown();
    socket->Close();
    if (!answer) return ErrorText(u"Error ", answer.error());
    if (answer->empty()) return u"Error Nothing was received.";
    // The text stops at the first zero byte, so a binary body is cut there.
    const size_t zero = answer->find('\0');
    if (zero != std::string::npos) answer->resize(zero);
    return Utf8ToText(*answer);
}

Text CleanPath(TextView path) { return IsBlankText(path) ? Text(u"/") : Text(path); }

}  // namespace

Text AnswerStatus(TextView answer) {
    // Takes characters 9 to 11 with no check of the prefix: "HTTP/1.1 302 Found" gives "302".
    if (answer.size() < 12) return {};
    return Text(answer.substr(9, 3));
}

std::optional<Text> RedirectPath(TextView answer, TextView host) {
    const Text status = AnswerStatus(answer);
    if (status != u"301" && status != u"302" && status != u"303") return std::nullopt;
    constexpr TextView kLocation = u"\r\nLocation:";
    const size_t at = answer.find(kLocation);
    if (at == TextView::npos) return std::nullopt;
    const size_t start = at + kLocation.size();
    // When no line end follows, `end` is npos and substr takes the rest.
    const size_t end = answer.find_first_of(u"\r\n\t", start);
    Text path(TrimCharacters(answer.substr(start, end - start), u" "));
    for (TextView scheme : {TextView(u"http://"), TextView(u"https://")}) {
        const Text prefix = Text(scheme) + Text(host);
        if (AsciiLowerText(TextView(path).substr(0, prefix.size())) == AsciiLowerText(prefix)) {
            path.erase(0, prefix.size());
            break;
        }
    }
    return path;
}

Text HttpGetText(const HttpGetRequest& request) {
    const Text path = CleanPath(request.path);
    // Checked before any connection is made.
    if (path.size() >= kHttpPathLimit) return u"Error: The file path is too long.";
    const Text answer = GetOnce(request, path);
    if (!request.followRedirects) return answer;
    const std::optional<Text> next = RedirectPath(answer, request.host);
    if (!next) return answer;
    // Only one redirect: the second answer is returned even if it redirects again.
    return GetOnce(request, CleanPath(*next));
}

}  // namespace qf

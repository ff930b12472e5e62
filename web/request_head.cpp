/*
 * Parses an HTTP request head from raw bytes without sockets. ParseRequestHead copies the head and
 * lowercases one copy for all header lookups, then pulls out the headers the server uses. It
 * classifies the request line and checks every header line through CheckHeaderLines, so framing
 * problems are reported even for unknown methods. The target is decoded (%20, Latin-1 folding for
 * some agents, percent escapes) and split at the first "?" into path and query. The other helpers
 * trim Host values, read multipart parameters and choose the POST body limit.
 */
#include "web/request_head.h"

#include <charconv>

#include "web/codecs.h"

namespace qf {
namespace {

constexpr std::string_view kSpaceOrTab = " \t";
// The explicit length keeps the leading NUL inside the view; a target ends at NUL, tab, LF, CR or
// space.
constexpr std::string_view kTargetEnd = std::string_view("\0\t\n\r ", 5);

// User agents that send a UTF-8 escape pair per non-ASCII character of a target.
constexpr std::string_view kLatin1Agents[] = {"msie", "nsplayer/", "windows-media-player/", "wmp/",
                                              "wmfsdk/"};

// Case-sensitive: "get" or "Post" is Other.
Method MethodOf(std::string_view text) {
    if (text == "GET") return Method::Get;
    if (text == "HEAD") return Method::Head;
    if (text == "POST") return Method::Post;
    return Method::Other;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One line of the head, from `start` to its LF, without the CR before it.
std::string_view LineAt(std::string_view text, size_t start) {
    // With no LF after `start`, find gives npos and the subtraction wraps, so substr takes the
    // rest of the text.
    std::string_view line = text.substr(start, text.find('\n', start) - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// `rest` is the request line after the target: one space and the version.
HeadProblem CheckVersion(std::string_view rest) {
    // Exactly one space may precede the version: with two, the version starts with a space, fails
    // both tests and gives BadVersion.
    if (rest.empty() || rest.front() != ' ') return HeadProblem::BadVersion;
    const std::string_view version = rest.substr(1);
    if (version == "HTTP/1.0" || version == "HTTP/1.1") return HeadProblem::None;
    // For example, "HTTP/2.0" is well formed but unsupported (505), while "HTTP/1.10" or "HTTP/x"
    // is BadVersion.
    const bool wellFormed = version.size() == 8 && version.starts_with("HTTP/") &&
                            IsDigit(version[5]) && version[6] == '.' && IsDigit(version[7]);
    return wellFormed ? HeadProblem::UnsupportedVersion : HeadProblem::BadVersion;
}

std::optional<int32_t> ReadContentLength(std::string_view value) {
    const size_t start = value.find_first_not_of(kSpaceOrTab);
    if (start == std::string_view::npos) return std::nullopt;
    // Trailing blanks are trimmed too; find_last_not_of cannot be npos here, since `start` found a
    // non-blank.
    value = value.substr(start, value.find_last_not_of(kSpaceOrTab) + 1 - start);
    int32_t length = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    // from_chars accepts a leading minus for a signed type, so the first-digit test refuses "-5".
    // Values above INT32_MAX fail with an error, and "12 34" fails because parsing stops before
    // the end.
    if (error != std::errc() || end != value.data() + value.size() || !IsDigit(value.front()))
        return std::nullopt;
    return length;
}

// Every header line must read the same to any reader: one name, a colon, a value, and the
// framing of the body given by one length alone.
HeadProblem CheckHeaderLines(std::string_view text, int32_t& contentLength) {
    bool lengthSeen = false;
    // The scan starts at the first LF, so the request line is never read as a header. ++at steps
    // past each LF, and a blank line or the last LF ends it.
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at)) {
        const std::string_view line = LineAt(text, ++at);
        if (line.empty()) break;
        const size_t colon = line.find(':');
        // A CR still inside the line after LineAt removed the final one is a bare CR. An empty
        // name or blanks before the colon are refused as well.
        if (line.find('\r') != std::string_view::npos || colon == 0 ||
            colon == std::string_view::npos ||
            line.substr(0, colon).find_first_of(kSpaceOrTab) != std::string_view::npos)
            return HeadProblem::BadHeaderLine;
        const std::string name = AsciiLowerBytes(line.substr(0, colon));
        // Any Transfer-Encoding is refused, even alongside Content-Length, so a body's length only
        // ever comes from one Content-Length.
        if (name == "transfer-encoding") return HeadProblem::TransferEncoding;
        if (name != "content-length") continue;
        // A second Content-Length fails even when it repeats the same value.
        if (lengthSeen) return HeadProblem::RepeatedLength;
        lengthSeen = true;
        const std::optional<int32_t> length = ReadContentLength(line.substr(colon + 1));
        if (!length) return HeadProblem::BadLength;
        contentLength = *length;
    }
    return HeadProblem::None;
}

std::string DecodeTarget(std::string_view target, std::string_view userAgent) {
    std::string text(target);
    // Each %20 becomes a space first; the search resumes just after the inserted space.
    for (size_t at = text.find("%20"); at != std::string::npos; at = text.find("%20", at + 1))
        text.replace(at, 3, " ");
    const std::string agent = AsciiLowerBytes(userAgent);
    // A substring of the lowercased User-Agent selects folding; the first match is enough.
    for (std::string_view name : kLatin1Agents) {
        if (agent.find(name) != std::string::npos) {
            text = FoldLatin1Escapes(text);
            break;
        }
    }
    return PercentDecode(text);
}

std::optional<std::string_view> FindHeaderIn(std::string_view head, std::string_view lower,
                                             std::string_view lowerName) {
    // Requiring the LF before the name keeps the request line from matching, and searching `lower`
    // makes the name case-insensitive. Offsets found there index `head` directly, since lowering
    // keeps every byte in place. The first occurrence wins.
    const std::string key = "\n" + std::string(lowerName) + ":";
    const size_t at = lower.find(key);
    if (at == std::string::npos) return std::nullopt;
    std::string_view value = head.substr(at + key.size());
    // For an all-blank value, find_first_not_of gives npos and min clamps it, so the whole value
    // is removed.
    value.remove_prefix(std::min(value.size(), value.find_first_not_of(kSpaceOrTab)));
    return value.substr(0, value.find_first_of(std::string_view("\0\r\n", 3)));
}

}  // namespace

// Only A to Z change; every other byte, UTF-8 included, passes through, so the length and offsets
// match the input.
std::string AsciiLowerBytes(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A head ended by bare LF LF is never found here.
std::optional<size_t> FindHeadEnd(std::string_view received) {
    const size_t at = received.find("\r\n\r\n");
    if (at == std::string_view::npos) return std::nullopt;
    return at + 4;
}

std::optional<std::string_view> FindHeader(std::string_view head, std::string_view lowerName) {
    return FindHeaderIn(head, AsciiLowerBytes(head), lowerName);
}

RequestHead ParseRequestHead(std::string_view received) {
    RequestHead head;
    // Leading blanks are removed before storing, so the method and the header offsets are measured
    // in the trimmed text.
    received.remove_prefix(std::min(received.size(), received.find_first_not_of(kSpaceOrTab)));
    head.text = std::string(received);
    const std::string_view text = head.text;
    const std::string lower = AsciiLowerBytes(text);
    const auto header = [&](std::string_view name) { return FindHeaderIn(text, lower, name); };

    const std::optional<std::string_view> connection = header("connection");
    // Keep-alive holds only when Connection contains "keep-alive" in any case. Without a
    // Connection header, even under HTTP/1.1, it stays false.
    head.keepAlive =
        connection && AsciiLowerBytes(*connection).find("keep-alive") != std::string::npos;
    head.contentType = std::string(header("content-type").value_or(""));
    head.userAgent = std::string(header("user-agent").value_or(""));
    head.host = std::string(header("host").value_or(""));
    head.authorization = std::string(header("authorization").value_or(""));
    head.origin = std::string(header("origin").value_or(""));
    head.referer = std::string(header("referer").value_or(""));

    const size_t methodEnd = text.find(' ');
    head.methodText = std::string(text.substr(0, methodEnd));
    head.method = MethodOf(head.methodText);
    // Whatever the method, its body's framing decides whether the stream can go on.
    const HeadProblem framing = CheckHeaderLines(text, head.contentLength);
    if (head.method == Method::Other) {
        // A framing problem outranks UnknownMethod, since it also means the stream cannot be read
        // on.
        head.problem = framing == HeadProblem::None ? HeadProblem::UnknownMethod : framing;
        return head;
    }
    // When the head holds no space, methodText is the whole text and this search starts at its
    // end. It gives npos and ends in UnterminatedTarget.
    const size_t targetStart = text.find_first_not_of(kSpaceOrTab, head.methodText.size());
    const size_t targetEnd = targetStart == std::string_view::npos
                                 ? targetStart
                                 : text.find_first_of(kTargetEnd, targetStart);
    if (targetEnd == std::string_view::npos) {
        head.problem = HeadProblem::UnterminatedTarget;
        return head;
    }
    // A version problem is kept over a framing problem. The target is still decoded, so path and
    // query are filled even when a problem is set.
    head.problem = CheckVersion(LineAt(text, targetEnd));
    if (head.problem == HeadProblem::None) head.problem = framing;
    head.rawTarget = std::string(text.substr(targetStart, targetEnd - targetStart));
    const std::string decoded = DecodeTarget(head.rawTarget, head.userAgent);
    const size_t question = decoded.find('?');
    // With no "?", `question` is npos and substr keeps the whole decoded target as the path.
    head.path = Utf8ToText(std::string_view(decoded).substr(0, question));
    if (question != std::string::npos) head.query = Utf8ToText(decoded.substr(question + 1));
    return head;
}

Text HandlerHostText(std::string_view host) {
    std::string lower = AsciiLowerBytes(host.substr(0, host.find(':')));
    if (lower.rfind("www.", 0) == 0) lower.erase(0, 4);
    return Utf8ToText(lower);
}

std::string HostWithoutPort(std::string_view host) {
    // For a bracketed address, the text between the brackets is returned; with no "]", everything
    // after "[" is kept.
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        return std::string(
            host.substr(1, close == std::string_view::npos ? host.size() - 1 : close - 1));
    }
    return std::string(host.substr(0, host.find(':')));
}

bool IsMultipartContentType(std::string_view contentType) {
    std::string_view kind = contentType.substr(0, contentType.find(';'));
    while (!kind.empty() && (kind.back() == ' ' || kind.back() == '\t')) kind.remove_suffix(1);
    return AsciiLowerBytes(kind) == "multipart/form-data";
}

std::string MultipartBoundary(std::string_view contentType) {
    std::string normalised(contentType);
    // The blank after each ";" is erased again from the same spot, so several blanks collapse.
    // Then "; boundary=", ";\tboundary=" and ";boundary=" all read alike.
    for (std::string_view spaced : {"; ", ";\t"}) {
        for (size_t at = normalised.find(spaced); at != std::string::npos;
             at = normalised.find(spaced, at))
            normalised.erase(at + 1, 1);
    }
    const std::string lower = AsciiLowerBytes(normalised);
    // The name matches in any case, but the value is cut from the unlowered text at the same
    // offset. 10 is the length of ";boundary=".
    const size_t at = lower.find(";boundary=");
    if (at == std::string::npos) return {};
    std::string_view value = std::string_view(normalised).substr(at + 10);
    value = value.substr(0, value.find(';'));
    // Quotes are removed only when they enclose the whole value: a quoted "abc" gives abc.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

size_t PostBodyLimit(TextView path, bool authenticated) {
    // The path must match exactly; any other path, or a client that has not proved the password,
    // keeps kBodyBufferSize.
    const bool growingForm = path == u"/PFOOptions/" || path == u"/PFOIPFilters/";
    return authenticated && growingForm ? kLargeFormBodyLimit : kBodyBufferSize;
}

}  // namespace qf

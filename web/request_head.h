#pragma once
// Splitting a byte stream into requests and reading a request head, without sockets.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"

namespace qf {

inline constexpr size_t kHeadBufferSize = 8191;
inline constexpr size_t kBodyBufferSize = 65535;
// The options and filter pages can build forms larger than the buffer (a thousand destination
// rows or ranges); a client that proved the password may post them up to this size.
inline constexpr size_t kLargeFormBodyLimit = 1024 * 1024;

// How much of a POST body to `path` is read: the larger limit only for a client that proved
// the password and only for the pages whose forms grow.
size_t PostBodyLimit(TextView path, bool authenticated);

// Where the head of the request at the start of `received` ends: just after its first blank
// line (CR LF CR LF); nothing while it has not arrived.
std::optional<size_t> FindHeadEnd(std::string_view received);

// Every problem but the first two leaves the stream unreadable as further requests: a request
// hidden in a body that this server and another reader would frame differently must never be
// served, so the connection closes after the answer.
enum class HeadProblem {
    None,
    UnknownMethod,       // 501: not exactly GET, HEAD or POST
    UnterminatedTarget,  // 400: the method or the target runs to the end of the head
    BadVersion,          // 400: no version, or not of the form HTTP/<digit>.<digit>
    UnsupportedVersion,  // 505: a well-formed version other than HTTP/1.0 and HTTP/1.1
    BadHeaderLine,       // 400: a folded line, no colon, blanks before the colon, a bare CR
    BadLength,           // 400: a Content-Length that is not one decimal number
    RepeatedLength,      // 400: more than one Content-Length
    TransferEncoding     // 501: any Transfer-Encoding
};

enum class Method { Get, Head, Post, Other };

struct RequestHead {
    HeadProblem problem = HeadProblem::None;
    Method method = Method::Other;
    std::string methodText;  // as received, before the first space
    std::string rawTarget;   // as received
    Text path;               // decoded, before the first "?"
    Text query;              // decoded, after the first "?"
    bool keepAlive = false;
    std::string contentType;
    int32_t contentLength = -1;  // -1 when missing
    std::string userAgent;
    std::string host;  // as received
    std::string authorization;
    std::string origin;   // the Origin header, as received
    std::string referer;  // the Referer header, as received
    std::string text;     // the head as received, leading spaces and tabs removed
};

// Reads `head`, the bytes of one request head (the blank line included when it came).
RequestHead ParseRequestHead(std::string_view head);

// The value of header `lowerName` ("content-type") in `head`: found after a line feed,
// without leading spaces and tabs, up to the first NUL, CR or LF. Nothing when absent.
std::optional<std::string_view> FindHeader(std::string_view head, std::string_view lowerName);

// The Host value the pages see: cut at the first ":", lowercased, a leading "www." removed.
Text HandlerHostText(std::string_view host);

// The host name or address of a Host header value, without its port ("[::1]:80" gives "::1").
std::string HostWithoutPort(std::string_view host);

// The boundary parameter of a multipart content type ("" when absent).
std::string MultipartBoundary(std::string_view contentType);

// True when the content type, before any ";", is multipart/form-data.
bool IsMultipartContentType(std::string_view contentType);

std::string AsciiLowerBytes(std::string_view text);

}  // namespace qf

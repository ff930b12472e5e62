#pragma once
// The responses the server composes itself: handler pages wrapped in their head, built-in
// images, the connection test and client information pages, and the error answers.

#include <string>
#include <string_view>

#include "web/builtin_content.h"
#include "web/request_handler.h"

namespace qf {

inline constexpr std::string_view kServerName = "Quillmark-Ferrox";

// A header value with CR, LF and NUL removed.
std::string HeaderValue(TextView text);

// `withBody` is false for HEAD requests: the head still gives the body's length.
std::string HandlerResponse(const WebResponse& response, std::string_view date, bool withBody);
// `authenticationInfo` (may be empty) is the header value due after accepted credentials.
std::string ImageResponse(const BuiltinImage& image, std::string_view date,
                          std::string_view authenticationInfo, bool withBody);
std::string ConnectionTestResponse(std::string_view date, bool withBody);

struct ClientInformation {
    std::string host;         // the Host header as received
    std::string address;      // the client's address text
    std::string reverseName;  // what the client's address resolves back to
    std::string head;         // the request head as received
};
std::string ClientInfoResponse(const ClientInformation& client, std::string_view date,
                               bool withBody);

// "400 Bad Request" and "501 Not Implemented": a centred message page.
std::string ErrorResponse(std::string_view status, std::string_view date);
// The answer to a request after which the server reads nothing more on the connection:
// `explanation` (HTML) on a page titled by `status`, with "Connection: close".
std::string ClosingErrorResponse(std::string_view status, std::string_view explanation,
                                 std::string_view date);
// The answer when the memory for a response cannot be had.
std::string TooLargeResponse(std::string_view date, bool withBody);
// The answer to a Host that names no address or name of this server.
std::string MisdirectedResponse(std::string_view date);
// The answer to another local user while no password is set (the service's loopback instance).
std::string ForbiddenResponse(std::string_view date);

inline constexpr std::string_view kBadRequest = "400 Bad Request";
inline constexpr std::string_view kNotImplemented = "501 Not Implemented";
inline constexpr std::string_view kRequestTimeout = "408 Request Timeout";
inline constexpr std::string_view kVersionNotSupported = "505 HTTP Version Not Supported";
inline constexpr std::string_view kTooLarge = "413 Request Entity Too Large";
inline constexpr std::string_view kMisdirected = "421 Misdirected Request";
inline constexpr std::string_view kForbidden = "403 Forbidden";

}  // namespace qf

#pragma once
// The small HTTP/1.1 client that talks to the maker's server: one GET with "Connection:
// close", the whole answer (status line, headers and body) read until the server closes or
// the size limit is reached, and at most one redirect followed.
//
// Threads: any; blocks the caller until the answer is in or the time limit has passed.

#include <cstdint>
#include <optional>

#include "base/text.h"

namespace qf {

// The largest answer taken; what comes after it is cut.
inline constexpr size_t kHttpAnswerLimit = 19432;
inline constexpr size_t kHttpPathLimit = 18533;

struct HttpGetRequest {
    Text host;
    uint16_t port = 80;
    Text path;
    Text userAgent;  // "unknown" when empty
    Text language;   // the two-letter Accept-Language code
    bool followRedirects = false;
    int timeoutMs = 20000;  // for the connect, and again for the whole answer
};

// The answer read as UTF-8 up to its first zero byte, or an error text beginning with "Error".
Text HttpGetText(const HttpGetRequest& request);

// The three characters after "HTTP/1.1 "; empty for an answer shorter than 12 characters.
Text AnswerStatus(TextView answer);

// The path a 301, 302 or 303 answer sends the client to, with "http://host" or
// "https://host" taken off its beginning; nothing for any other answer.
std::optional<Text> RedirectPath(TextView answer, TextView host);

}  // namespace qf

#pragma once
// The contract between the web server and the pages it does not answer itself.

#include <utility>
#include <vector>

#include "base/text.h"
#include "platform/socket_address.h"

namespace qf {

struct WebRequest {
    SocketAddress serverAddress;  // where the server that took the request listens
    Text path;                    // decoded, before the first "?"
    Text query;                   // decoded, after the first "?"
    Text method;                  // "GET" (for GET and HEAD) or "POST"
    Text body;                    // the POST body, at most 65,535 bytes, as UTF-8
    Text host;                    // the Host value: lowercased, port and leading "www." removed
    Text userAgent;
    // As received: where a form was sent from (the same-origin check reads them).
    Text hostHeader;
    Text origin;
    Text referer;
    SocketAddress client;
};

struct WebResponse {
    Text status = u"200 OK";
    Text contentType = u"text/html";
    // Further header lines ("Location", "Cache-Control"). The server removes CR, LF and NUL
    // from every name and value, so no value can add a line of its own.
    std::vector<std::pair<Text, Text>> headers;
    Text body;
};

// Runs on the connection threads, several at once: an implementation locks what it shares.
class WebRequestHandler {
  public:
    virtual ~WebRequestHandler() = default;
    virtual void Handle(const WebRequest& request, WebResponse& response) = 0;
};

}  // namespace qf

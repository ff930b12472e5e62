#pragma once
// One browser connection of a WebServer: its requests, read and answered in turn on the
// connection's own thread, the only one that reads from and writes to its socket.

#include <optional>
#include <string>

#include "web/request_head.h"
#include "web/web_server.h"

namespace qf {

struct WebServer::Connection {
    Socket socket;
    SocketAddress peer;
    std::string client;  // the address text, key of the per-address limit and of nonces
};

class ConnectionServer {
  public:
    ConnectionServer(WebServer& server, WebServer::Connection& connection);
    // Serves requests until the browser or a stop ends the connection, then shuts down
    // sending and drains what the browser still sends, so that no reset eats the last answer.
    void Run();

  private:
    enum class Receipt { None, Complete, Truncated, TimedOut };
    // What one request came to.
    struct Outcome {
        std::string status;  // the event text's first part
        bool keepAlive = false;
    };

    Receipt ReceiveHead(size_t& headEnd, int32_t waitMs);
    // Up to `size` bytes before the request's deadline; 0 when the browser closed, the
    // connection failed or the deadline passed (then `timedOut_` is set).
    size_t ReceiveInTime(char* buffer, size_t size);
    bool ServeRequest(size_t headEnd, bool truncated);
    Outcome Answer(const RequestHead& head, bool keepAlive);
    Outcome AnswerGet(const RequestHead& head, const std::string& authenticationInfo,
                      bool keepAlive);
    Outcome AnswerPost(const RequestHead& head, bool keepAlive, bool authenticated);
    Outcome CallHandler(const RequestHead& head, Text method, Text body, bool keepAlive);
    void StreamLogTail(const RequestHead& head);
    bool HostAllowed(const std::string& host, const WebServerSettings& settings) const;
    bool PeerIsRootOrOwnUser();
    bool Send(const std::string& bytes);
    Outcome AnswerTimeout();
    void Report(const std::string& status, const std::string& method, const std::string& rawTarget);
    void DrainAndClose();

    WebServer& server_;
    WebServer::Connection& connection_;
    Socket& socket_;
    const WebTimeLimits limits_;
    int64_t deadline_ = 0;  // monotonic ms by which the current wait or request must end
    bool timedOut_ = false;
    std::string buffer_;   // received and not yet used: the next request's start
    double received_ = 0;  // for the current request
    double sent_ = 0;
    std::optional<bool> peerIsRootOrOwnUser_;  // asked once, when first needed
};

}  // namespace qf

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
    enum class Receipt { None, Complete, Truncated };
    // What one request came to.
    struct Outcome {
        std::string status;  // the event text's first part
        bool keepAlive = false;
    };

    Receipt ReceiveHead(size_t& headEnd);
    bool ServeRequest(size_t headEnd, bool truncated);
    Outcome Answer(const RequestHead& head, bool keepAlive);
    Outcome AnswerGet(const RequestHead& head, const std::string& authenticationInfo,
                      bool keepAlive);
    Outcome AnswerPost(const RequestHead& head, bool keepAlive);
    Outcome CallHandler(const RequestHead& head, Text method, Text body, bool keepAlive);
    void StreamLogTail(const RequestHead& head);
    bool HostAllowed(const std::string& host, const WebServerSettings& settings) const;
    bool PeerIsRootOrOwnUser();
    bool Send(const std::string& bytes);
    void Report(const std::string& status, const std::string& method, const std::string& rawTarget);
    void DrainAndClose();

    WebServer& server_;
    WebServer::Connection& connection_;
    Socket& socket_;
    std::string buffer_;   // received and not yet used: the next request's start
    double received_ = 0;  // for the current request
    double sent_ = 0;
    std::optional<bool> peerIsRootOrOwnUser_;  // asked once, when first needed
};

}  // namespace qf

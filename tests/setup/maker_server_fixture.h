#pragma once
// A scripted stand-in for the maker's server on a loopback port the system chooses: each
// connection gets the next answer, sent in the given pieces with a pause between them, and
// the request it brought is kept for the test to look at.

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"

namespace qf::testing_support {

class ScriptedServer {
  public:
    using Pieces = std::vector<std::string>;
    explicit ScriptedServer(std::vector<Pieces> answers, int pauseMs = 0)
        : answers_(std::move(answers)), pauseMs_(pauseMs) {
        listener_ = std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Stream));
        (void)listener_.Bind(SocketAddress::Loopback(AddressFamily::IPv4));
        (void)listener_.Listen(8);
        port_ = listener_.LocalAddress()->port();
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedServer() {
        listener_.Shutdown();
        thread_.join();
    }
    uint16_t port() const { return port_; }
    std::vector<std::string> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    void Serve() {
        for (const Pieces& answer : answers_) {
            SocketAddress peer;
            auto connection = listener_.Accept(peer);
            if (!connection) return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                auto got = connection->Receive(buffer, sizeof buffer);
                if (!got || *got == 0) break;
                request.append(buffer, *got);
            }
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            for (size_t i = 0; i < answer.size(); ++i) {
                if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs_));
                (void)connection->SendAll(answer[i].data(), answer[i].size());
            }
            connection->Shutdown();
        }
    }

    std::vector<Pieces> answers_;
    int pauseMs_;
    Socket listener_;
    uint16_t port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

// A version-check answer with the given status text and client address.
inline std::string VersionAnswer(const std::string& statusText,
                                 const std::string& clientIP = "203.0.113.9") {
    const std::string body = "<html><body><span id=\"ClientIP\">" + clientIP +
                             "</span><span id=\"StatusText\">" + statusText +
                             "</span></body></html>";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace qf::testing_support

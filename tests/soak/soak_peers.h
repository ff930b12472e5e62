#pragma once
// The backends behind the forwarder: a TCP one that checks what each session sends and answers
// with its own stream, and can be restarted on its port; and a UDP one that answers each
// datagram. Both count per session what they received and sent.

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace soak {

struct PeerCount {
    uint64_t received = 0;
    uint64_t sent = 0;
    bool corrupt = false;
    // Every byte went both ways and the session ended in order: a backend that was restarted
    // under it may still look done to the client.
    bool complete = false;
};

class PeerCounts {
  public:
    void Add(uint32_t id, const PeerCount& count);
    // Zero counts for a session this peer never identified (it sends nothing before that).
    PeerCount Of(uint32_t id) const;
    size_t CorruptSessions() const;

  private:
    mutable std::mutex mutex_;
    std::map<uint32_t, PeerCount> counts_;
};

class StreamBackend {
  public:
    explicit StreamBackend(PeerCounts& counts);
    ~StreamBackend();
    uint16_t port() const { return port_; }
    // Drops the listener and every connection, stays away `downMs`, then listens again.
    void Restart(int downMs);

  private:
    void Listen();
    void StopListening();
    void Accept(int listener);
    void Serve(int fd);

    PeerCounts& counts_;
    uint16_t port_ = 0;
    int listener_ = -1;
    std::thread acceptor_;
    std::mutex mutex_;  // guards connections_ and serving_
    std::condition_variable idle_;
    std::set<int> connections_;
    int serving_ = 0;
};

class DatagramBackend {
  public:
    explicit DatagramBackend(PeerCounts& counts);
    ~DatagramBackend();
    uint16_t port() const { return port_; }

  private:
    void Run();

    PeerCounts& counts_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

sockaddr_in LoopbackAddress(uint32_t hostOrderAddress, uint16_t port);

}  // namespace soak

#pragma once
// Readiness of many sockets, waited for by one thread (epoll, edge-triggered): a socket is
// reported when it becomes readable, writable or hung up, and again only after something new
// happened to it. So its owner must move what is ready until a call answers "not ready".

#include <cstddef>

#include "base/result.h"
#include "platform/socket.h"

namespace qf {

class Poller {
  public:
    static Result<Poller> Open();
    Poller(Poller&& other) noexcept;
    Poller& operator=(Poller&&) = delete;
    Poller(const Poller&) = delete;
    ~Poller();

    // Watches `socket` for input, output and hang-up; `tag` comes back with its events. Any
    // thread.
    Status Watch(const Socket& socket, void* tag);
    // Watches a listening socket for connections waiting. Several pollers may watch one: a new
    // connection wakes one of those that wait, and is reported to those busy, so that whoever
    // is free takes it. Any thread.
    Status WatchListening(const Socket& socket, void* tag);
    // No event of `socket` is reported after this returns. Closing the socket is not enough
    // while another reference to it lives (a forked child's copy, another owner), and a tag
    // reported after its owner was freed would point nowhere. Unwatching a socket that is not
    // watched does nothing.
    void Unwatch(const Socket& socket);

    struct Event {
        void* tag;        // null: Wake was called
        bool input;       // readable, or at its end
        bool peerClosed;  // the peer sends nothing more: reads go on until they answer 0
        bool urgent;      // urgent data: a read stops short at its mark
        bool output;      // writable
        bool hungUp;      // both directions have ended: calls will answer at once
        bool error;       // an error is pending (a reset, an unreachable peer)
    };
    // Waits up to `timeoutMs` (-1: without limit) for events; their number, 0 after the limit.
    Result<size_t> Wait(Event* events, size_t capacity, int timeoutMs);
    // Makes the waiting thread's Wait return an event with a null tag. Any thread.
    void Wake();

  private:
    Poller(int epoll, int wake) : epoll_(epoll), wake_(wake) {}
    int epoll_ = -1;
    int wake_ = -1;  // an eventfd, watched with a null tag
};

}  // namespace qf

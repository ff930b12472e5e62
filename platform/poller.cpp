/*
 * Implements Poller on an epoll instance plus an eventfd registered with a null tag, so a Wake
 * from any thread makes a blocked Wait return. Wait turns epoll bits into Event fields and drains
 * the eventfd whenever its null-tagged event comes up.
 */
#include "platform/poller.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace qf {

Result<Poller> Poller::Open() {
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    if (epoll < 0) return LastError("epoll_create1");
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // On each failure the descriptors made so far are closed before the error is returned.
    if (wake < 0) {
        SysError error = LastError("eventfd");
        ::close(epoll);
        return error;
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = nullptr;
    if (epoll_ctl(epoll, EPOLL_CTL_ADD, wake, &event) != 0) {
        SysError error = LastError("epoll_ctl", "eventfd");
        ::close(wake);
        ::close(epoll);
        return error;
    }
    return Poller(epoll, wake);
}

Poller::Poller(Poller&& other) noexcept : epoll_(other.epoll_), wake_(other.wake_) {
    // The source is left holding -1 in both, so its destructor closes nothing.
    other.epoll_ = other.wake_ = -1;
}

Poller::~Poller() {
    if (wake_ >= 0) ::close(wake_);
    if (epoll_ >= 0) ::close(epoll_);
}

namespace {

Status Add(int epoll, const Socket& socket, uint32_t events, void* tag) {
    epoll_event event{};
    event.events = events;
    event.data.ptr = tag;
    if (epoll_ctl(epoll, EPOLL_CTL_ADD, socket.handle(), &event) != 0)
        return LastError("epoll_ctl");
    return {};
}

}  // namespace

Status Poller::Watch(const Socket& socket, void* tag) {
    // EPOLLET makes the registration edge-triggered; EPOLLRDHUP reports the peer's half-close as a
    // bit of its own.
    return Add(epoll_, socket, EPOLLIN | EPOLLPRI | EPOLLOUT | EPOLLRDHUP | EPOLLET, tag);
}

Status Poller::WatchListening(const Socket& socket, void* tag) {
    // EPOLLEXCLUSIVE is what keeps several pollers sharing one listening socket from all waking
    // for one connection.
    return Add(epoll_, socket, EPOLLIN | EPOLLET | EPOLLEXCLUSIVE, tag);
}

void Poller::Unwatch(const Socket& socket) {
    // The result is ignored, which makes unwatching a socket that is not watched harmless.
    epoll_ctl(epoll_, EPOLL_CTL_DEL, socket.handle(), nullptr);
}

Result<size_t> Poller::Wait(Event* events, size_t capacity, int timeoutMs) {
    constexpr size_t kMostEvents = 64;
    epoll_event raw[kMostEvents];
    // At most 64 events are taken per call, fewer when capacity is smaller; the rest stay for the
    // next Wait.
    const int most = static_cast<int>(std::min(capacity, kMostEvents));
    int n;
    do n = epoll_wait(epoll_, raw, most, timeoutMs);
    while (n < 0 && errno == EINTR);
    if (n < 0) return LastError("epoll_wait");
    for (int i = 0; i < n; ++i) {
        const uint32_t bits = raw[i].events;
        events[i] = {.tag = raw[i].data.ptr,
                     .input = (bits & (EPOLLIN | EPOLLRDHUP)) != 0,
                     .peerClosed = (bits & EPOLLRDHUP) != 0,
                     .urgent = (bits & EPOLLPRI) != 0,
                     .output = (bits & EPOLLOUT) != 0,
                     .hungUp = (bits & EPOLLHUP) != 0,
                     .error = (bits & EPOLLERR) != 0};
        if (!events[i].tag) {
            uint64_t count;
            // Reading the eventfd resets its counter, so several Wake calls before one Wait give a
            // single event; the descriptor is non-blocking, so a read finding nothing returns at
            // once.
            [[maybe_unused]] const ssize_t drained = ::read(wake_, &count, sizeof count);
        }
    }
    return static_cast<size_t>(n);
}

void Poller::Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
}

}  // namespace qf

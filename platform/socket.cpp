/*
 * Wraps Linux socket and pipe descriptors in owning types whose calls turn errno failures into
 * Result or Status errors. The receive, send, accept and wait calls retry after EINTR, so callers
 * only see other failures. The blocking calls answer with a Result, while the non-blocking ones
 * report through Transfer whether bytes moved, nothing was ready or the call failed. Connect
 * briefly makes the socket non-blocking and waits for writability in short poll slices, so a
 * cancel flag is checked regularly. Pipe moves data from one socket to another with splice, filled
 * from the first and drained to the second.
 */
#include "platform/socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/clock.h"

namespace qf {
namespace {

// SocketAddress holds raw sockaddr storage, and every call here passes SocketAddress::kSize as the
// length whatever the family.
const sockaddr* AsSockaddr(const SocketAddress& a) {
    return reinterpret_cast<const sockaddr*>(a.data());
}

// setsockopt gets an int, so a bool passed in arrives as 0 or 1; `what` names the option in the
// error.
Status SetOption(int fd, int level, int name, int value, const char* what) {
    if (setsockopt(fd, level, name, &value, sizeof value) != 0)
        return LastError("setsockopt", what);
    return {};
}

int ToSystemType(SocketType type) {
    switch (type) {
        case SocketType::Stream: return SOCK_STREAM;
        case SocketType::Datagram: return SOCK_DGRAM;
        case SocketType::RawIcmp: return SOCK_RAW;
    }
    // Reached only for a value outside the enum.
    return SOCK_STREAM;
}

// SOCK_CLOEXEC is always set, so no socket passes to a program this process executes.
int ModeFlags(Blocking blocking) {
    return SOCK_CLOEXEC | (blocking == Blocking::No ? SOCK_NONBLOCK : 0);
}

// Waits in slices of at most 50 ms so the cancel flag is seen within about one slice; a 120 ms
// timeout gives waits of 50, 50 and 20 ms.
Status WaitForConnect(int fd, const SocketAddress& to, int timeoutMs, const WakeFlag* cancel) {
    constexpr int kSliceMs = 50;
    const int64_t deadline = MonotonicMs() + timeoutMs;
    for (;;) {
        if (cancel && cancel->load())
            return ErrorFromCode(ECANCELED, "connect", to.ToEndpointText());
        const int64_t left = deadline - MonotonicMs();
        if (left <= 0) return ErrorFromCode(ETIMEDOUT, "connect", to.ToEndpointText());
        pollfd p{fd, POLLOUT, 0};
        const int n = poll(&p, 1, static_cast<int>(std::min<int64_t>(left, kSliceMs)));
        // An interrupted poll counts as an empty slice and the loop goes on.
        if (n < 0 && errno != EINTR) return LastError("poll", to.ToEndpointText());
        if (n > 0) break;
    }
    // Writability only means the attempt ended; SO_ERROR tells whether it failed.
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error) return ErrorFromCode(error, "connect", to.ToEndpointText());
    return {};
}

}  // namespace

// Closes what this socket held before taking the other's descriptor; the other is left at -1, so
// its destructor closes nothing.
Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        Close();
        fd_.store(other.fd_.exchange(-1));
    }
    return *this;
}

// A lock built on atomic_flag: a contender sleeps in wait(true) until the holder clears the flag
// and wakes one waiter.
template <class F>
void Socket::Guarded(F&& f) {
    while (guard_.test_and_set(std::memory_order_acquire)) guard_.wait(true);
    f();
    guard_.clear(std::memory_order_release);
    guard_.notify_one();
}

void Socket::Shutdown() {
    Guarded([&] {
        if (const int fd = fd_.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
    });
}

void Socket::ShutdownSend() {
    Guarded([&] {
        if (const int fd = fd_.load(); fd >= 0) ::shutdown(fd, SHUT_WR);
    });
}

// Only the exchange is guarded. A Shutdown already holding the guard finishes before fd_ becomes
// -1 and the number is closed; any later Shutdown sees -1 and cannot touch a reused number.
void Socket::Close() {
    int fd = -1;
    Guarded([&] { fd = fd_.exchange(-1); });
    if (fd >= 0) ::close(fd);
}

Result<Socket> Socket::Open(AddressFamily family, SocketType type, Blocking blocking) {
    // Raw ICMP sockets need IPPROTO_ICMP; the other types let the system choose with 0. The
    // family's enum value goes straight in as the domain.
    const int protocol = type == SocketType::RawIcmp ? IPPROTO_ICMP : 0;
    const int fd =
        ::socket(static_cast<int>(family), ToSystemType(type) | ModeFlags(blocking), protocol);
    if (fd < 0) return LastError("socket", family == AddressFamily::IPv6 ? "IPv6" : "IPv4");
    return Socket(fd);
}

Status Socket::Bind(const SocketAddress& address) {
    if (::bind(handle(), AsSockaddr(address), SocketAddress::kSize) != 0)
        return LastError("bind", address.ToEndpointText());
    return {};
}

const int Socket::kMaxBacklog = SOMAXCONN;

Status Socket::Listen(int backlog) {
    if (::listen(handle(), backlog) != 0) return LastError("listen");
    return {};
}

namespace {

// One accept4 call, retried only when interrupted; the peer address is zeroed first.
int AcceptOnce(int listener, SocketAddress& peer, Blocking accepted) {
    for (;;) {
        // Reset and zeroed on every retry, so no bytes of an earlier attempt stay in the peer
        // address.
        peer = SocketAddress();
        std::memset(peer.data(), 0, SocketAddress::kSize);
        socklen_t length = SocketAddress::kSize;
        const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(peer.data()), &length,
                                 ModeFlags(accepted));
        // On any other failure errno is left as accept4 set it, which AcceptNow relies on to tell
        // an empty queue from an error.
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

}  // namespace

Result<Socket> Socket::Accept(SocketAddress& peer) {
    const int fd = AcceptOnce(handle(), peer, Blocking::Yes);
    if (fd < 0) return LastError("accept");
    return Socket(fd);
}

Result<std::optional<Socket>> Socket::AcceptNow(SocketAddress& peer) {
    const int fd = AcceptOnce(handle(), peer, Blocking::No);
    if (fd >= 0) return std::optional<Socket>(Socket(fd));
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::optional<Socket>();
    return LastError("accept");
}

// Saves the file-status flags, adds O_NONBLOCK for the two halves and puts the saved flags back on
// every path, so a blocking socket blocks again afterwards.
Status Socket::Connect(const SocketAddress& to, int timeoutMs, const WakeFlag* cancel) {
    const int flags = fcntl(handle(), F_GETFL);
    fcntl(handle(), F_SETFL, flags | O_NONBLOCK);
    auto started = StartConnect(to);
    Status result;
    if (!started) {
        result = started.error();
    } else if (!*started) {
        result = FinishConnect(to, timeoutMs, cancel);
    }
    fcntl(handle(), F_SETFL, flags);
    return result;
}

Result<bool> Socket::StartConnect(const SocketAddress& to) {
    const int fd = handle();
    if (::connect(fd, AsSockaddr(to), SocketAddress::kSize) == 0) return true;
    if (errno != EINPROGRESS) return LastError("connect", to.ToEndpointText());
    // A zero-timeout poll checks whether a connect reported as in progress has already ended; when
    // it reports nothing the caller must go on with FinishConnect.
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    // Exactly POLLOUT means connected; any extra bit (error, hang-up) sends it to SO_ERROR, where
    // a zero error also counts as connected.
    if (p.revents == POLLOUT) return true;
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error) return ErrorFromCode(error, "connect", to.ToEndpointText());
    return true;
}

Status Socket::FinishConnect(const SocketAddress& to, int timeoutMs, const WakeFlag* cancel) {
    return WaitForConnect(handle(), to, timeoutMs, cancel);
}

Result<size_t> Socket::Receive(void* buffer, size_t size) {
    for (;;) {
        // A 0 result is passed back as it is, so the caller sees the close.
        const ssize_t n = ::recv(handle(), buffer, size, 0);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) return LastError("recv");
    }
}

// Loops over partial sends: 10000 bytes taken as 6000 then 4000 need two calls. MSG_NOSIGNAL turns
// a send to a closed peer into an EPIPE error, and on a non-blocking socket EAGAIN also ends it as
// an error.
Status Socket::SendAll(const void* data, size_t size) {
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(handle(), p, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return LastError("send");
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return {};
}

namespace {

// Reads errno, so it must run straight after the call that gave `n`.
Transfer TransferOf(ssize_t n) {
    if (n >= 0) return {Transfer::State::Moved, static_cast<size_t>(n)};
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {Transfer::State::NotReady, 0};
    return {Transfer::State::Failed, 0};
}

// Retries only an interrupted call: the others answer at once.
template <class Call>
Transfer TransferNow(Call call) {
    for (;;) {
        const ssize_t n = call();
        if (n >= 0 || errno != EINTR) return TransferOf(n);
    }
}

}  // namespace

Status Socket::SetNonBlocking() {
    if (fcntl(handle(), F_SETFL, O_NONBLOCK) != 0) return LastError("fcntl", "O_NONBLOCK");
    return {};
}

// Moved with 0 bytes is the peer's close, distinct from NotReady.
Transfer Socket::ReceiveNow(void* buffer, size_t size) {
    return TransferNow([&] { return ::recv(handle(), buffer, size, 0); });
}

Transfer Socket::SendNow(const void* data, size_t size) {
    return TransferNow([&] { return ::send(handle(), data, size, MSG_NOSIGNAL); });
}

// One deadline spans all retries, so an interrupted poll waits only the time left, never less than
// 0; a negative timeout is a single immediate check. Any event, an error or hang-up included,
// counts as readable.
Result<bool> Socket::WaitReadable(int timeoutMs) {
    const int64_t deadline = MonotonicMs() + timeoutMs;
    for (;;) {
        pollfd p{handle(), POLLIN, 0};
        const int n = poll(&p, 1, static_cast<int>(std::max<int64_t>(0, deadline - MonotonicMs())));
        if (n >= 0) return n > 0;
        if (errno != EINTR) return LastError("poll");
    }
}

Result<size_t> Socket::ReceiveFrom(void* buffer, size_t size, SocketAddress& from) {
    for (;;) {
        // Zeroed and its length reset on each attempt, as in AcceptOnce.
        std::memset(from.data(), 0, SocketAddress::kSize);
        socklen_t length = SocketAddress::kSize;
        const ssize_t n = ::recvfrom(handle(), buffer, size, 0,
                                     reinterpret_cast<sockaddr*>(from.data()), &length);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) return LastError("recvfrom");
    }
}

Status Socket::SendTo(const void* data, size_t size, const SocketAddress& to) {
    for (;;) {
        // A datagram is sent whole or not at all, so there is no partial-send loop.
        if (::sendto(handle(), data, size, MSG_NOSIGNAL, AsSockaddr(to), SocketAddress::kSize) >= 0)
            return {};
        if (errno != EINTR) return LastError("sendto", to.ToEndpointText());
    }
}

Result<SocketAddress> Socket::LocalAddress() const {
    SocketAddress address;
    // Zeroed first so bytes past the family's own address length compare equal.
    std::memset(address.data(), 0, SocketAddress::kSize);
    socklen_t length = SocketAddress::kSize;
    if (::getsockname(handle(), reinterpret_cast<sockaddr*>(address.data()), &length) != 0)
        return LastError("getsockname");
    return address;
}

Status Socket::SetReuseAddress(bool on) {
    return SetOption(handle(), SOL_SOCKET, SO_REUSEADDR, on, "SO_REUSEADDR");
}

Status Socket::SetReusePort(bool on) {
    return SetOption(handle(), SOL_SOCKET, SO_REUSEPORT, on, "SO_REUSEPORT");
}

Status Socket::SetV6Only(bool on) {
    return SetOption(handle(), IPPROTO_IPV6, IPV6_V6ONLY, on, "IPV6_V6ONLY");
}

Status Socket::SetNoDelay(bool on) {
    return SetOption(handle(), IPPROTO_TCP, TCP_NODELAY, on, "TCP_NODELAY");
}

Status Socket::SetKeepAlive(int intervalMs) {
    // Rounds up to whole seconds with a floor of 1: 1500 ms gives 2 s and 0 gives 1 s. With 10
    // unanswered probes allowed, a dead peer fails after about 11 intervals. The first option that
    // fails stops the rest.
    const int seconds = std::max(1, (intervalMs + 999) / 1000);
    if (auto s = SetOption(handle(), SOL_SOCKET, SO_KEEPALIVE, 1, "SO_KEEPALIVE"); !s) return s;
    if (auto s = SetOption(handle(), IPPROTO_TCP, TCP_KEEPIDLE, seconds, "TCP_KEEPIDLE"); !s)
        return s;
    if (auto s = SetOption(handle(), IPPROTO_TCP, TCP_KEEPINTVL, seconds, "TCP_KEEPINTVL"); !s)
        return s;
    return SetOption(handle(), IPPROTO_TCP, TCP_KEEPCNT, 10, "TCP_KEEPCNT");
}

Result<SocketAddress> LocalAddressToward(const SocketAddress& destination) {
    // Connecting a datagram socket sends nothing but makes the kernel pick a route and source
    // address, which getsockname reports; the probe closes when it leaves scope.
    auto probe = Socket::Open(destination.family(), SocketType::Datagram);
    if (!probe) return probe.error();
    if (::connect(probe->handle(), AsSockaddr(destination), SocketAddress::kSize) != 0)
        return LastError("connect", destination.ToEndpointText());
    auto local = probe->LocalAddress();
    // The port is the probe's own ephemeral one, so it is cleared.
    if (local) local->setPort(0);
    return local;
}

void IgnoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

}  // namespace qf

namespace qf {

Result<Pipe> Pipe::Open() {
    int ends[2];
    // Both ends are close-on-exec.
    if (pipe2(ends, O_CLOEXEC) != 0) return LastError("pipe2");
    return Pipe(ends[0], ends[1]);
}

Pipe::Pipe(Pipe&& other) noexcept : read_(other.read_), write_(other.write_) {
    other.read_ = other.write_ = -1;
}

// Swapping hands this pipe's old descriptors to `other`, whose destructor closes them.
Pipe& Pipe::operator=(Pipe&& other) noexcept {
    std::swap(read_, other.read_);
    std::swap(write_, other.write_);
    return *this;
}

Pipe::~Pipe() {
    if (read_ >= 0) ::close(read_);
    if (write_ >= 0) ::close(write_);
}

// splice moves the bytes inside the kernel; SPLICE_F_NONBLOCK keeps the pipe side from waiting, so
// a full pipe or an empty socket shows as NotReady.
Transfer Pipe::FillFrom(Socket& source, size_t size) {
    return TransferNow([&] {
        return splice(source.handle(), nullptr, write_, nullptr, size,
                      SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    });
}

// Sends only bytes already in the pipe; an empty pipe or a full socket buffer shows as NotReady.
Transfer Pipe::DrainTo(Socket& destination, size_t size) {
    return TransferNow([&] {
        return splice(read_, nullptr, destination.handle(), nullptr, size,
                      SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    });
}

}  // namespace qf

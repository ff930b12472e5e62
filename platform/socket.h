#pragma once
// RAII sockets. Ownership rule: a socket is closed exactly once, by its owner or last user;
// any other thread may only Shutdown() it, which wakes the owner's blocked call (on Linux a
// close from another thread wakes nothing and the descriptor number is reused at once).
// Shutdown() and Close() are safe to call from any thread at any time; the data calls are
// for the owner and must not race with Close().

#include <atomic>
#include <cstddef>
#include <optional>

#include "base/result.h"
#include "base/wake_flag.h"
#include "platform/socket_address.h"

namespace qf {

enum class SocketType { Stream, Datagram, RawIcmp };
// Whether calls on a new socket wait (Yes) or return at once with nothing done (No).
enum class Blocking { Yes, No };

// What a call on a non-blocking socket or pipe did: moved bytes (0 from a receive is an orderly
// close), found nothing ready, or failed.
struct Transfer {
    enum class State : uint8_t { Moved, NotReady, Failed };
    State state = State::Moved;
    size_t bytes = 0;
    bool moved() const { return state == State::Moved; }
    bool notReady() const { return state == State::NotReady; }
    bool failed() const { return state == State::Failed; }
};

class Socket {
  public:
    Socket() = default;
    explicit Socket(int handle) : fd_(handle) {}
    ~Socket() { Close(); }
    Socket(Socket&& other) noexcept : fd_(other.fd_.exchange(-1)) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    static Result<Socket> Open(AddressFamily family, SocketType type,
                               Blocking blocking = Blocking::Yes);

    bool valid() const { return fd_.load(std::memory_order_acquire) >= 0; }
    void Shutdown();
    void ShutdownSend();
    void Close();

    Status Bind(const SocketAddress& address);
    // The longest listen queue the system allows.
    static const int kMaxBacklog;
    Status Listen(int backlog);
    // The peer address is fully zeroed first, so IPv4 peers compare byte-wise.
    Result<Socket> Accept(SocketAddress& peer);
    // The same on a non-blocking socket: nothing when no connection waits. The connection
    // returned is non-blocking too.
    Result<std::optional<Socket>> AcceptNow(SocketAddress& peer);
    // Non-blocking connect waited for in short slices; `cancel` (may be null) abandons it.
    Status Connect(const SocketAddress& to, int timeoutMs, const WakeFlag* cancel);
    // The same in two halves on a socket opened non-blocking: StartConnect waits for nothing
    // and answers whether the connection is already made (a loopback one is), FinishConnect
    // then waits for one that is not.
    Result<bool> StartConnect(const SocketAddress& to);
    Status FinishConnect(const SocketAddress& to, int timeoutMs, const WakeFlag* cancel);
    // 0 means an orderly close (stream) or an empty datagram / a shut-down socket (datagram).
    Result<size_t> Receive(void* buffer, size_t size);
    Status SendAll(const void* data, size_t size);
    // True when data (or the peer's close) is waiting; false after `timeoutMs` without any.
    Result<bool> WaitReadable(int timeoutMs);
    Result<size_t> ReceiveFrom(void* buffer, size_t size, SocketAddress& from);
    Status SendTo(const void* data, size_t size, const SocketAddress& to);
    Result<SocketAddress> LocalAddress() const;

    Status SetReuseAddress(bool on);
    Status SetReusePort(bool on);
    Status SetV6Only(bool on);
    Status SetNoDelay(bool on);
    // Calls on the socket then return at once instead of waiting.
    Status SetNonBlocking();
    // On a non-blocking socket: as much as is ready, at most `size`.
    Transfer ReceiveNow(void* buffer, size_t size);
    Transfer SendNow(const void* data, size_t size);
    // Idle time and probe interval both `intervalMs`, rounded up to whole seconds.
    Status SetKeepAlive(int intervalMs);

    int handle() const { return fd_.load(std::memory_order_acquire); }

  private:
    template <class F>
    void Guarded(F&& f);

    std::atomic<int> fd_{-1};
    std::atomic_flag guard_ = ATOMIC_FLAG_INIT;  // orders Shutdown against Close
};

// The local address the system would use to reach `destination` (a connected datagram socket
// that sends nothing).
Result<SocketAddress> LocalAddressToward(const SocketAddress& destination);

// Ignores SIGPIPE process-wide; every send also passes MSG_NOSIGNAL.
void IgnoreBrokenPipes();

}  // namespace qf

namespace qf {

// A kernel pipe for moving socket data without copying it through user space.
class Pipe {
  public:
    static Result<Pipe> Open();
    Pipe(Pipe&& other) noexcept;
    Pipe& operator=(Pipe&& other) noexcept;
    ~Pipe();
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    // Both for non-blocking sockets, and neither waits for the pipe. Moves up to `size` bytes
    // from `source` into the pipe (0: an orderly close); moves up to `size` of the bytes the
    // pipe holds to `destination`.
    Transfer FillFrom(Socket& source, size_t size);
    Transfer DrainTo(Socket& destination, size_t size);

  private:
    Pipe(int readEnd, int writeEnd) : read_(readEnd), write_(writeEnd) {}
    int read_ = -1;
    int write_ = -1;
};

}  // namespace qf

/*
 * Runs the loopback peers that the soak test's forwarded traffic reaches, and tallies each
 * session's bytes in a shared, mutex-guarded PeerCounts keyed by session id. StreamBackend accepts
 * TCP connections on one thread and serves each on its own detached thread through StreamServer.
 * StreamServer reads the StreamHeader, checks the client's bytes against the seeded up stream,
 * sends the down stream, and records the result when the connection ends. Restart empties the
 * connection set, and that is how a finishing connection learns it was cut. DatagramBackend checks
 * and answers each UDP datagram on one thread and records each datagram as it goes.
 */
#include "soak/soak_peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "soak/soak_stream.h"

namespace soak {

sockaddr_in LoopbackAddress(uint32_t hostOrderAddress, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(hostOrderAddress);
    address.sin_port = htons(port);
    return address;
}

// Calls for one id accumulate, so a UDP session's datagrams add up: two 100-byte datagrams give
// received 200. A corrupt flag, once set, stays set, while complete takes the latest call's value.
void PeerCounts::Add(uint32_t id, const PeerCount& count) {
    std::lock_guard lock(mutex_);
    PeerCount& total = counts_[id];
    total.received += count.received;
    total.sent += count.sent;
    total.corrupt = total.corrupt || count.corrupt;
    total.complete = count.complete;
}

PeerCount PeerCounts::Of(uint32_t id) const {
    std::lock_guard lock(mutex_);
    const auto found = counts_.find(id);
    return found == counts_.end() ? PeerCount{} : found->second;
}

// Adds the bool flags, so the result is a number of sessions, not of bytes.
size_t PeerCounts::CorruptSessions() const {
    std::lock_guard lock(mutex_);
    size_t corrupt = 0;
    for (const auto& [id, count] : counts_) corrupt += count.corrupt;
    return corrupt;
}

StreamBackend::StreamBackend(PeerCounts& counts) : counts_(counts) { Listen(); }

// Stops accepting first so no new Serve thread can start. Shutting the connections wakes their
// poll and recv, and the wait is needed because the detached Serve threads still use this object
// until serving_ drops to 0.
StreamBackend::~StreamBackend() {
    StopListening();
    std::unique_lock lock(mutex_);
    for (int fd : connections_) shutdown(fd, SHUT_RDWR);
    idle_.wait(lock, [&] { return serving_ == 0; });
}

void StreamBackend::Listen() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // port_ is 0 on the first call, so the system picks a free port; a restart binds that same
    // saved port again.
    sockaddr_in address = LoopbackAddress(INADDR_LOOPBACK, port_);
    // The port may linger a moment after a restart.
    for (int attempt = 0; bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
         ++attempt) {
        // 100 retries 20 ms apart give about two seconds before giving up.
        if (attempt == 100) throw std::runtime_error("backend cannot bind its port again");
        usleep(20000);
    }
    listen(listener_, SOMAXCONN);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The listener is captured by value so that Accept keeps the descriptor it was started with.
    acceptor_ = std::thread([this, listener = listener_] { Accept(listener); });
}

void StreamBackend::StopListening() {
    // Shutting the listening socket makes the blocked accept4 fail, so Accept returns and the join
    // can finish. The close comes only after the join, so the descriptor number cannot be reused
    // while accept might still use it.
    shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    close(listener_);
}

void StreamBackend::Restart(int downMs) {
    StopListening();
    {
        std::lock_guard lock(mutex_);
        for (int fd : connections_) shutdown(fd, SHUT_RDWR);
        // Serve treats an fd that is missing from the set as restarted and marks it not complete.
        connections_.clear();  // what ends now was cut by the restart
    }
    usleep(downMs * 1000);
    Listen();
}

void StreamBackend::Accept(int listener) {
    for (;;) {
        // Accepted sockets are nonblocking because StreamServer polls and retries on EAGAIN.
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        // The fd is registered and serving_ raised before the thread exists, so the destructor's
        // wait can never miss it.
        std::lock_guard lock(mutex_);
        connections_.insert(fd);
        ++serving_;
        std::thread([this, fd] { Serve(fd); }).detach();
    }
}

namespace {

// One backend connection: reads the header, checks the client's bytes, sends its own.
class StreamServer {
  public:
    explicit StreamServer(int fd) : fd_(fd) {}

    // Reading is asked for only until the client's end is seen, and writing only while down bytes
    // remain. A poll timeout of 60 s, or a poll error, ends the session.
    void Run() {
        std::vector<uint8_t> buffer(65536);
        for (;;) {
            if (Finished()) return;
            const short events = short((sawEnd_ ? 0 : POLLIN) | (WantsToSend() ? POLLOUT : 0));
            pollfd entry{fd_, events, 0};
            if (poll(&entry, 1, 60000) <= 0) return;
            if (!sawEnd_ && (entry.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = recv(fd_, buffer.data(), buffer.size(), 0);
                if (n < 0 && errno == EAGAIN) continue;
                // A zero read is an orderly close: the loop goes on so the remaining down bytes
                // still go out. A failed read ends at once.
                if (n <= 0) {
                    sawEnd_ = true;
                    if (n < 0) return;
                    continue;
                }
                Take(buffer.data(), size_t(n));
            }
            if ((entry.revents & POLLOUT) && !Send()) return;
        }
    }

    uint32_t id() const { return haveHeader_ ? header_.id : 0; }
    PeerCount count(bool restarted) const {
        PeerCount count = count_;
        count.complete = !restarted && !count.corrupt && count.received == UpTotal() &&
                         !WantsToSend() && (sawEnd_ || header_.closeFirst);
        return count;
    }

  private:
    bool WantsToSend() const { return haveHeader_ && count_.sent < header_.downBytes; }
    // received includes the 32 header bytes, so upBytes 1000 gives 1032.
    uint64_t UpTotal() const { return sizeof header_ + header_.upBytes; }
    bool Finished() const {
        // Until the header is in, only the client's close ends the session; after a corrupt header
        // or excess bytes, it ends at once.
        if (!haveHeader_) return sawEnd_;
        if (count_.corrupt || count_.received > UpTotal()) return true;
        // A client that closed its side in order still reads what is left to send.
        if (sawEnd_) return !WantsToSend();
        return header_.closeFirst && count_.received == UpTotal() && !WantsToSend();
    }

    void Take(const uint8_t* data, size_t size) {
        while (size && !haveHeader_) {
            // The header may arrive split. If 10 bytes come and then 50, the second call copies 22
            // and checks the other 28 as up stream from position 0.
            const size_t part = std::min(size, sizeof header_ - count_.received);
            std::memcpy(reinterpret_cast<uint8_t*>(&header_) + count_.received, data, part);
            count_.received += part, data += part, size -= part;
            if (count_.received == sizeof header_) {
                haveHeader_ = true;
                count_.corrupt = header_.magic != kMagic;
            }
        }
        if (!size) return;
        const uint64_t position = count_.received - sizeof header_;
        if (!MatchesStream(UpSeed(header_.id), position, data, size)) count_.corrupt = true;
        count_.received += size;
    }

    bool Send() {
        uint8_t chunk[65536];
        // Send runs only after POLLOUT was requested, which needs WantsToSend, so size is above 0.
        // Each call regenerates from count_.sent, so a partial send resumes at the exact byte.
        const size_t size = std::min<uint64_t>(sizeof chunk, header_.downBytes - count_.sent);
        FillStream(DownSeed(header_.id), count_.sent, chunk, size);
        const ssize_t n = send(fd_, chunk, size, MSG_NOSIGNAL);
        // EAGAIN keeps the session going; any other send error ends it.
        if (n < 0) return errno == EAGAIN;
        count_.sent += size_t(n);
        return true;
    }

    int fd_;
    StreamHeader header_;
    bool haveHeader_ = false;
    bool sawEnd_ = false;
    PeerCount count_;
};

}  // namespace

void StreamBackend::Serve(int fd) {
    StreamServer server(fd);
    server.Run();
    std::lock_guard lock(mutex_);
    const bool restarted = !connections_.count(fd);
    // A connection with no full header, or with id 0, is not recorded.
    if (server.id()) counts_.Add(server.id(), server.count(restarted));
    connections_.erase(fd);
    close(fd);
    // Wakes the destructor's wait for the last serving thread.
    if (--serving_ == 0) idle_.notify_all();
}

DatagramBackend::DatagramBackend(PeerCounts& counts) : counts_(counts) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = LoopbackAddress(INADDR_LOOPBACK, 0);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
}

DatagramBackend::~DatagramBackend() {
    stopping_ = true;
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
}

void DatagramBackend::Run() {
    uint8_t buffer[2048], reply[2048];
    while (!stopping_) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n =
            recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        // Returns of 0 or less, which also come from a failed call, are skipped, and stopping_ is
        // checked again.
        if (n <= 0) continue;
        DatagramHeader header;
        // A datagram shorter than its header carries no id and is dropped unrecorded.
        if (size_t(n) < sizeof header) continue;
        std::memcpy(&header, buffer, sizeof header);
        PeerCount count{uint64_t(n), 0, header.magic != kMagic, true};
        // Payload position comes from seq, e.g. seq 3 starts at byte 12288 of the up stream; the
        // reply's payload uses the same position in the down stream.
        const uint64_t position = header.seq * kDatagramSpacing;
        // Refusing replyBytes above 1400 also keeps header plus payload within the 2048-byte reply
        // buffer.
        count.corrupt = count.corrupt || header.replyBytes > kMaxDatagramPayload ||
                        !MatchesStream(UpSeed(header.id), position, buffer + sizeof header,
                                       size_t(n) - sizeof header);
        if (!count.corrupt) {
            std::memcpy(reply, &header, sizeof header);
            FillStream(DownSeed(header.id), position, reply + sizeof header, header.replyBytes);
            const size_t size = sizeof header + header.replyBytes;
            // sent is counted only when the whole reply went out.
            if (sendto(fd_, reply, size, 0, reinterpret_cast<sockaddr*>(&from), length) ==
                ssize_t(size))
                count.sent = size;
        }
        counts_.Add(header.id, count);
    }
}

}  // namespace soak

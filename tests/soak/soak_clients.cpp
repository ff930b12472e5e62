#include "soak/soak_clients.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "platform/clock.h"
#include "soak/soak_peers.h"
#include "soak/soak_stream.h"

namespace soak {
namespace {

// No progress for this long is a hang, not a slow machine.
constexpr int kStallMs = 30000;
constexpr int kReplyWaitMs = 3000;

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// Bound to the client's own address, so the log names the session.
int OpenBound(int type, uint32_t clientAddress) {
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in local = LoopbackAddress(clientAddress, 0);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

bool ConnectWithin(int fd, uint16_t port, int timeoutMs) {
    sockaddr_in to = LoopbackAddress(INADDR_LOOPBACK, port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return true;
    if (errno != EINPROGRESS) return false;
    pollfd entry{fd, POLLOUT, 0};
    if (poll(&entry, 1, timeoutMs) != 1) return false;
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    return error == 0;
}

void Fail(SessionRecord& record, std::string why) {
    record.outcome = Outcome::Failed;
    record.failure = std::move(why);
}

// The client's side of a stream session as a poll loop, so that neither direction waits for
// the other.
class StreamClient {
  public:
    StreamClient(SessionRecord& record, const StreamPlan& plan) : record_(record), plan_(plan) {
        header_.id = record.id;
        header_.upBytes = plan.upBytes;
        header_.downBytes = plan.downBytes;
        header_.closeFirst = plan.ending == Ending::ServerFirst;
    }

    void Run(int fd) {
        int64_t lastProgress = qf::MonotonicMs();
        for (;;) {
            if (plan_.ending == Ending::Reset && record_.sent >= plan_.resetAfter) {
                const linger abort{1, 0};
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                record_.outcome = Outcome::Cut;
                return;
            }
            const bool sending = record_.sent < UpTotal();
            pollfd entry{fd, short(POLLIN | (sending ? POLLOUT : 0)), 0};
            const int ready = poll(&entry, 1, 1000);
            if (ready == 0) {
                if (qf::MonotonicMs() - lastProgress > kStallMs) return Fail(record_, "stalled");
                continue;
            }
            lastProgress = qf::MonotonicMs();
            if (entry.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = recv(fd, buffer_, sizeof buffer_, 0);
                if (n < 0 && errno == EAGAIN) continue;
                if (n <= 0) return Ended(n == 0);
                if (!Take(size_t(n))) return;
            }
            if ((entry.revents & POLLOUT) && !Send(fd)) return Ended(false);
        }
    }

  private:
    uint64_t UpTotal() const { return sizeof header_ + plan_.upBytes; }

    bool Take(size_t size) {
        if (record_.received + size > plan_.downBytes) {
            Fail(record_, "more bytes than the backend sent");
            return false;
        }
        if (!MatchesStream(DownSeed(record_.id), record_.received, buffer_, size)) {
            Fail(record_, "corrupted bytes from the backend");
            return false;
        }
        record_.received += size;
        return true;
    }

    bool Send(int fd) {
        uint8_t chunk[65536];
        size_t size = size_t(std::min<uint64_t>(sizeof chunk, UpTotal() - record_.sent));
        if (plan_.ending == Ending::Reset)
            size = size_t(std::min<uint64_t>(size, plan_.resetAfter - record_.sent));
        for (size_t i = 0; i < size; ++i) {
            const uint64_t at = record_.sent + i;
            chunk[i] = at < sizeof header_ ? reinterpret_cast<const uint8_t*>(&header_)[at]
                                           : StreamByte(UpSeed(record_.id), at - sizeof header_);
        }
        const ssize_t n = send(fd, chunk, size, MSG_NOSIGNAL);
        if (n < 0) return errno == EAGAIN;
        record_.sent += size_t(n);
        if (record_.sent == UpTotal() && plan_.ending == Ending::HalfClose) shutdown(fd, SHUT_WR);
        return true;
    }

    // `orderly`: the far side closed; complete only when every byte went both ways.
    void Ended(bool orderly) {
        const bool whole = record_.sent == UpTotal() && record_.received == plan_.downBytes;
        record_.outcome = orderly && whole ? Outcome::Completed : Outcome::Cut;
    }

    SessionRecord& record_;
    const StreamPlan& plan_;
    StreamHeader header_;
    uint8_t buffer_[65536];
};

}  // namespace

std::string AddressText(uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
           std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255);
}

void RunStreamSession(SessionRecord& record, uint16_t port, const StreamPlan& plan) {
    record.startMs = qf::MonotonicMs();
    const Descriptor fd(OpenBound(SOCK_STREAM | SOCK_NONBLOCK, record.clientAddress));
    if (fd.get() < 0) {
        Fail(record, "cannot bind the client address");
    } else if (!ConnectWithin(fd.get(), port, 5000)) {
        record.outcome = Outcome::Refused;
    } else {
        StreamClient(record, plan).Run(fd.get());
    }
    record.endMs = qf::MonotonicMs();
}

void RunDatagramSession(SessionRecord& record, uint16_t port, const DatagramPlan& plan) {
    record.startMs = qf::MonotonicMs();
    record.outcome = Outcome::Completed;
    const Descriptor fd(OpenBound(SOCK_DGRAM, record.clientAddress));
    if (fd.get() < 0 || !ConnectWithin(fd.get(), port, 0)) {
        Fail(record, "cannot set up the client socket");
        record.endMs = qf::MonotonicMs();
        return;
    }
    std::mt19937 random(plan.seed);
    std::uniform_int_distribution<uint32_t> payloadSize(0, kMaxDatagramPayload);
    uint8_t datagram[2048], reply[2048];
    for (int seq = 0; seq < plan.datagrams && record.outcome == Outcome::Completed; ++seq) {
        const DatagramHeader header{kMagic, record.id, uint32_t(seq), payloadSize(random)};
        const size_t size = sizeof header + payloadSize(random);
        std::memcpy(datagram, &header, sizeof header);
        const uint64_t position = seq * kDatagramSpacing;
        FillStream(UpSeed(record.id), position, datagram + sizeof header, size - sizeof header);
        if (send(fd.get(), datagram, size, 0) != ssize_t(size)) {
            record.outcome = Outcome::Cut;  // an ICMP error about an earlier datagram
            break;
        }
        record.sent += size;
        pollfd entry{fd.get(), POLLIN, 0};
        if (poll(&entry, 1, kReplyWaitMs) != 1) {
            record.outcome = Outcome::Cut;
            break;
        }
        const ssize_t n = recv(fd.get(), reply, sizeof reply, 0);
        if (n < 0) {
            record.outcome = Outcome::Cut;
            break;
        }
        DatagramHeader echoed;
        std::memcpy(&echoed, reply, std::min(sizeof echoed, size_t(n)));
        if (size_t(n) != sizeof header + header.replyBytes || echoed.id != header.id ||
            echoed.seq != header.seq ||
            !MatchesStream(DownSeed(record.id), position, reply + sizeof header, header.replyBytes))
            Fail(record, "a wrong reply");
        record.received += size_t(n);
    }
    record.endMs = qf::MonotonicMs();
}

}  // namespace soak

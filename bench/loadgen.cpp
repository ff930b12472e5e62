// Load for the forwarder benchmarks, on loopback. Prints one line of key=value results.
//   loadgen conn <port> <workers> <seconds>    connect, send 64 bytes, read the 64-byte echo,
//                                              close; connections per second, p99 latency
//   loadgen pingpong <port> <seconds> [clients]
//                                              1-byte request and response, one round trip
//                                              at a time on each client's connection (1)
//   loadgen udp <port> <in-flight> <seconds>   64-byte request/response datagrams
//   loadgen idle <port> <count>                holds <count> connections until stdin closes
//   loadgen hold <port> <count> <seconds>      opens <count> connections to an echo and checks
//                                              every byte of an exchange on each, prints
//                                              "ready", holds them <seconds>, checks a second
//                                              exchange, closes them; counts what failed

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const sockaddr_in a = Loopback(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool ReadExactly(int fd, char* buffer, size_t size) {
    for (size_t got = 0; got < size;) {
        const ssize_t n = read(fd, buffer + got, size - got);
        if (n <= 0) return false;
        got += size_t(n);
    }
    return true;
}

void Connections(int port, int workers, double seconds) {
    std::atomic<long> done{0}, errors{0};
    std::mutex mutex;
    std::vector<double> latencies;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            std::vector<double> mine;
            char request[64], reply[64];
            std::memset(request, 'r', sizeof request);
            while (Clock::now() < end) {
                const auto start = Clock::now();
                const int fd = Connect(port);
                bool ok = fd >= 0 && write(fd, request, sizeof request) == sizeof request &&
                          ReadExactly(fd, reply, sizeof reply);
                if (fd >= 0) close(fd);
                if (!ok) {
                    ++errors;
                    continue;
                }
                mine.push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - start).count());
                ++done;
            }
            std::lock_guard lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (auto& t : threads) t.join();
    std::sort(latencies.begin(), latencies.end());
    const double p99 = latencies.empty() ? 0 : latencies[size_t(latencies.size() * 0.99)];
    std::printf("conns_per_s=%.0f p99_us=%.0f errors=%ld\n", done / seconds, p99, errors.load());
}

// Each client on its own connection, one round trip at a time.
void PingPong(int port, double seconds, int clients) {
    std::atomic<long> count{0}, errors{0};
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            const int fd = Connect(port);
            long mine = 0;
            char byte = 'p';
            while (fd >= 0 && Clock::now() < end) {
                if (write(fd, &byte, 1) != 1 || !ReadExactly(fd, &byte, 1)) break;
                ++mine;
            }
            if (fd < 0 || Clock::now() < end) ++errors;
            if (fd >= 0) close(fd);
            count += mine;
        });
    }
    for (auto& t : threads) t.join();
    std::printf("rtt_per_s=%.0f errors=%ld\n", count / seconds, errors.load());
}

void Datagrams(int port, int inFlight, double seconds) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in a = Loopback(port);
    connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    char payload[64];
    std::memset(payload, 'u', sizeof payload);
    for (int i = 0; i < inFlight; ++i) send(fd, payload, sizeof payload, 0);
    long answered = 0, lost = 0;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            ++lost;  // a datagram went missing: keep the window full
            send(fd, payload, sizeof payload, 0);
            continue;
        }
        if (recv(fd, payload, sizeof payload, 0) <= 0) continue;
        ++answered;
        send(fd, payload, sizeof payload, 0);
    }
    close(fd);
    std::printf("datagrams_per_s=%.0f stalls=%ld\n", answered / seconds, lost);
}

void Idle(int port, int count) {
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        const int fd = Connect(port);
        if (fd < 0) break;
        fds.push_back(fd);
    }
    std::printf("ready=%zu\n", fds.size());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    for (int fd : fds) close(fd);
}

// The bytes connection `index` sends in exchange `round`: unlike any other connection's.
std::string HoldPattern(int index, int round, size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = uint32_t(index) * 2654435761u + uint32_t(round) * 40503u + 1;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = char(state >> 23);
    }
    return bytes;
}

// Sends each connection its pattern first, then reads every echo: all sessions carry data at
// once. A connection whose echo is short or closed counts as failed, one with other bytes as
// corrupted; either is closed and leaves the set.
void Exchange(std::vector<std::pair<int, int>>& held, int round, long& failed, long& corrupted) {
    constexpr size_t kBytes = 1024;
    std::vector<std::pair<int, int>> kept;
    for (auto [index, fd] : held) {
        const std::string pattern = HoldPattern(index, round, kBytes);
        if (send(fd, pattern.data(), pattern.size(), MSG_NOSIGNAL) != ssize_t(pattern.size())) {
            ++failed;
            close(fd);
            continue;
        }
        kept.emplace_back(index, fd);
    }
    held.clear();
    char buffer[kBytes];
    for (auto [index, fd] : kept) {
        if (!ReadExactly(fd, buffer, kBytes)) {
            ++failed;
            close(fd);
        } else if (HoldPattern(index, round, kBytes).compare(0, kBytes, buffer, kBytes) != 0) {
            ++corrupted;
            close(fd);
        } else {
            held.emplace_back(index, fd);
        }
    }
}

void Hold(int port, int count, double seconds) {
    std::vector<std::pair<int, int>> held;
    long refused = 0, failed = 0, corrupted = 0;
    const timeval limit{30, 0};  // a lost echo fails its connection instead of hanging the run
    for (int i = 0; i < count; ++i) {
        const int fd = Connect(port);
        if (fd < 0) {
            ++refused;
            continue;
        }
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        held.emplace_back(i, fd);
    }
    Exchange(held, 0, failed, corrupted);
    std::printf("ready=%zu\n", held.size());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const size_t first = held.size();
    Exchange(held, 1, failed, corrupted);
    for (auto [index, fd] : held) close(fd);
    std::printf("held=%zu checked=%zu refused=%ld failed=%ld corrupted=%ld\n", first, held.size(),
                refused, failed, corrupted);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: see the comment at the top of loadgen.cpp\n");
        return 2;
    }
    const std::string mode = argv[1];
    const int port = std::atoi(argv[2]);
    if (mode == "conn" && argc > 4)
        Connections(port, std::atoi(argv[3]), std::atof(argv[4]));
    else if (mode == "pingpong")
        PingPong(port, std::atof(argv[3]), argc > 4 ? std::atoi(argv[4]) : 1);
    else if (mode == "udp" && argc > 4)
        Datagrams(port, std::atoi(argv[3]), std::atof(argv[4]));
    else if (mode == "idle")
        Idle(port, std::atoi(argv[3]));
    else if (mode == "hold" && argc > 4)
        Hold(port, std::atoi(argv[3]), std::atof(argv[4]));
    else
        return 2;
}

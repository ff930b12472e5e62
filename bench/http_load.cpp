// Keep-alive HTTP load on loopback: each worker holds one connection and sends the next GET
// as soon as the last answer (head and Content-Length body) is in. Prints one line:
//   requests_per_second=N failures=N
//   http_load <port> <path> <connections> <seconds>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Returns a connected loopback TCP socket, or -1 when connect fails. TCP_NODELAY sends each small
// GET at once. The 5 s receive timeout makes a silent server end recv with an error, so a worker
// does not block past stop.
int Connect(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads one response; false when the connection failed or closed.
bool ReadResponse(int fd, std::string& buffer) {
    // Loops until the buffer holds a whole response: the head up to the blank line plus
    // Content-Length body bytes. For example, with the head ending at offset 100 and a length of
    // 20, it needs 124 bytes and erases exactly those; any extra bytes stay buffered for the next
    // call.
    for (;;) {
        const size_t headEnd = buffer.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            // Only a "Content-Length: " found before the end of the head counts, so a body with no
            // such header is taken as empty. The 16 skips the header name.
            const size_t at = buffer.find("Content-Length: ");
            const size_t length =
                at < headEnd ? std::strtoul(buffer.c_str() + at + 16, nullptr, 10) : 0;
            if (buffer.size() >= headEnd + 4 + length) {
                // A complete answer whose status line is not HTTP/1.1 200 counts as a failure.
                if (buffer.compare(0, 12, "HTTP/1.1 200") != 0) return false;
                buffer.erase(0, headEnd + 4 + length);
                return true;
            }
        }
        char chunk[16384];
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        // Zero means the peer closed; a negative result includes the receive timeout.
        if (n <= 0) return false;
        buffer.append(chunk, size_t(n));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: http_load <port> <path> <connections> <seconds>\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::string request = std::string("GET ") + argv[2] +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n"
                                "User-Agent: http_load\r\n\r\n";
    const int connections = std::atoi(argv[3]);
    const auto duration = std::chrono::duration<double>(std::atof(argv[4]));
    std::atomic<long> done{0};
    std::atomic<long> failures{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int i = 0; i < connections; ++i) {
        workers.emplace_back([&] {
            int fd = Connect(port);
            std::string buffer;
            while (!stop) {
                // Any failure counts once, drops the connection and its buffered bytes, and
                // reconnects. While fd stays -1, each pass counts another failure.
                if (fd < 0 || send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0 ||
                    !ReadResponse(fd, buffer)) {
                    ++failures;
                    if (fd >= 0) close(fd);
                    buffer.clear();
                    fd = Connect(port);
                    continue;
                }
                ++done;
            }
            if (fd >= 0) close(fd);
        });
    }
    const auto start = Clock::now();
    std::this_thread::sleep_for(duration);
    // The count is taken before stop is set, so answers finished while workers wind down are not
    // included. Example: 50000 answers in 5.0 s gives requests_per_second=10000.
    const long counted = done.load();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    stop = true;
    for (std::thread& worker : workers) worker.join();
    std::printf("requests_per_second=%.0f failures=%ld\n", counted / seconds, failures.load());
    return 0;
}

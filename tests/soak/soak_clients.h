#pragma once
// The clients: one TCP session sends its stream and reads the backend's, ending by a
// half-close, after the backend closed, or by a reset halfway; one UDP session exchanges
// datagrams in step. Each returns what it saw.

#include <cstdint>
#include <string>

namespace soak {

enum class Ending { HalfClose, ServerFirst, Reset };
enum class Outcome { Completed, Cut, Refused, Failed };

struct SessionRecord {
    uint32_t id = 0;
    int pfo = 0;
    bool udp = false;
    uint32_t clientAddress = 0;  // host order
    Ending ending = Ending::HalfClose;
    int64_t startMs = 0;
    int64_t endMs = 0;
    Outcome outcome = Outcome::Failed;
    std::string failure;  // what went wrong, for Failed
    uint64_t sent = 0;    // bytes the system took from the client
    uint64_t received = 0;
};

std::string AddressText(uint32_t hostOrderAddress);

struct StreamPlan {
    uint64_t upBytes = 0;
    uint64_t downBytes = 0;
    Ending ending = Ending::HalfClose;
    uint64_t resetAfter = 0;  // bytes sent before a reset
};

void RunStreamSession(SessionRecord& record, uint16_t port, const StreamPlan& plan);

struct DatagramPlan {
    int datagrams = 1;
    uint32_t seed = 0;  // sizes of requests and replies
};

void RunDatagramSession(SessionRecord& record, uint16_t port, const DatagramPlan& plan);

}  // namespace soak

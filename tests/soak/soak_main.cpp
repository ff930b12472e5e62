// The executable under load and faults: TCP and UDP PFOs carry many sessions of random sizes,
// each byte checked, while PFOs are edited and restarted, the dynamic filter file is
// rewritten, clients reset, a backend restarts and sessions half-close. Afterwards every
// session is held against the connection log and the backends' counts, and the process must
// be back to the descriptors, threads and memory it had before the load.
//   soak_test <executable> [--seconds N | --minutes N] [--seed N]

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "platform/clock.h"
#include "soak/soak_clients.h"
#include "soak/soak_peers.h"
#include "soak/soak_program.h"
#include "temp_folder.h"

namespace soak {
namespace {

constexpr int kTCPWorkers = 10;
constexpr int kUDPWorkers = 3;
constexpr uint64_t kMaxStreamBytes = 4u << 20;
// UDP sessions end within 5 s of their last datagram and parked worker threads 10 s after
// their last task; figures are compared once all have.
constexpr int kQuietAfterMs = 16000;
constexpr int kSettleMs = 2000;
// Resident memory may grow by this much over the load: stacks and arenas of threads that ran
// at the peak, not a leak, which grows with the number of sessions.
constexpr int64_t kResidentGrowthKiB = 24 * 1024;
#ifdef __SANITIZE_ADDRESS__
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// Which PFO does what.
enum PFOIndex { kSteadyTCP, kEditedTCP, kRestartedTCP, kSteadyUDP, kEditedUDP, kPFOCount };

// A fault applied to some PFOs for a while: sessions of theirs may be cut meanwhile.
struct Disturbance {
    std::string what;
    int64_t fromMs = 0;
    int64_t toMs = 0;
    std::vector<int> pfos;
    bool filteredClientsOnly = false;
};

// Clients in 127.250.0.0/16 are the ones the dynamic filter sometimes rejects.
constexpr uint32_t kFilteredSecondOctet = 250;
bool IsFiltered(uint32_t address) { return ((address >> 16) & 255) == kFilteredSecondOctet; }

// The log tells sessions apart by their client's address alone, so no two may share one. The
// filtered range has room for this many; they are numbered apart from the others.
constexpr uint32_t kFilteredAddresses = 254 * 256;

uint32_t ClientAddress(uint32_t id, bool filtered) {
    const uint32_t second = filtered ? kFilteredSecondOctet : 1 + (id / 254 / 256) % 200;
    return 127u << 24 | second << 16 | ((id / 254) % 256) << 8 | (1 + id % 254);
}

uint16_t FreePort(bool udp) {
    const int fd = socket(AF_INET, (udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
    sockaddr_in address = LoopbackAddress(INADDR_LOOPBACK, 0);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

PFOPlan Plan(bool udp, uint16_t remotePort) {
    PFOPlan plan;
    plan.udp = udp;
    plan.localPort = FreePort(udp);
    plan.remotePort = remotePort;
    return plan;
}

const char* const kFilterAll = "+ 127.0.0.0 - 127.255.255.255\r\n";
const char* const kFilterSome =
    "+ 127.0.0.0 - 127.255.255.255\r\n- 127.250.0.0 - 127.250.255.255\r\n";

class Soak {
  public:
    Soak(std::string executable, int64_t loadMs, uint32_t seed)
        : program_(std::move(executable), folder_.path()), loadMs_(loadMs), random_(seed) {}

    int Run();

  private:
    bool StartProgram();
    void Load(int64_t durationMs, bool withFaults);
    void Worker(bool udp, int64_t deadline, uint32_t seed);
    void Faults(int64_t deadline, uint32_t seed);
    void Disturb(std::string what, int64_t fromMs, std::vector<int> pfos,
                 bool filteredOnly = false);
    void WriteFilter(const char* text, bool inPlace);
    bool WaitForQuiet(const ProcessFigures& baseline, ProcessFigures& after);
    void Check(const ProcessFigures& before, const ProcessFigures& after);
    void CheckAgainstLog();
    bool Explained(const SessionRecord& record) const;
    void Problem(std::string text);
    void Report(const ProcessFigures& before, const ProcessFigures& after) const;

    qf::testing_support::TempFolder folder_;
    ProgramUnderTest program_;
    const int64_t loadMs_;
    int64_t loadStartMs_ = 0;
    std::mt19937 random_;
    PeerCounts backendCounts_;
    StreamBackend steady_{backendCounts_}, first_{backendCounts_}, second_{backendCounts_},
        restarted_{backendCounts_};
    DatagramBackend datagrams_{backendCounts_};
    std::vector<PFOPlan> plan_;  // the fault thread's, once the load runs
    std::string filterPath_;

    std::mutex mutex_;  // guards the three below
    std::vector<SessionRecord> records_;
    std::vector<Disturbance> disturbances_;
    std::vector<std::string> problems_;
    std::atomic<uint32_t> nextId_{1};
    std::atomic<uint32_t> nextFilteredId_{0};
    int faults_ = 0;
    bool truncated_ = false;
};

bool Soak::StartProgram() {
    filterPath_ = (folder_.path() / "filter.txt").string();
    WriteFilter(kFilterAll, false);
    plan_.resize(kPFOCount);
    plan_[kSteadyTCP] = Plan(false, steady_.port());
    plan_[kSteadyTCP].dynamicFilterPath = filterPath_;
    plan_[kEditedTCP] = Plan(false, first_.port());
    plan_[kRestartedTCP] = Plan(false, restarted_.port());
    plan_[kSteadyUDP] = Plan(true, datagrams_.port());
    plan_[kEditedUDP] = Plan(true, datagrams_.port());
    program_.Write(plan_);
    if (!program_.Start()) return false;
    // Up when every PFO carries a session.
    const int64_t deadline = qf::MonotonicMs() + 20000;
    for (int pfo = 0; pfo < kPFOCount; ++pfo) {
        for (;;) {
            SessionRecord record;
            record.id = nextId_++;
            record.pfo = pfo;
            record.udp = plan_[pfo].udp;
            record.clientAddress = ClientAddress(record.id, false);
            if (record.udp)
                RunDatagramSession(record, plan_[pfo].localPort, {1, record.id});
            else
                RunStreamSession(record, plan_[pfo].localPort, {10, 10});
            std::lock_guard lock(mutex_);
            records_.push_back(record);
            if (record.outcome == Outcome::Completed) break;
            // Sessions before the program listens are no fault of it.
            records_.back().outcome = Outcome::Refused;
            records_.back().ending = Ending::Reset;
            if (qf::MonotonicMs() > deadline) return false;
            qf::SleepMs(100);
        }
    }
    return true;
}

void Soak::WriteFilter(const char* text, bool inPlace) {
    const std::string content = text;
    if (!inPlace) {
        const std::string temporary = filterPath_ + ".new";
        folder_.Write("filter.txt.new", content);
        std::rename(temporary.c_str(), filterPath_.c_str());
        return;
    }
    // As a careless script writes it: emptied first, then filled in two steps, so the reader
    // may find it empty or cut in the middle of a line.
    const int fd = open(filterPath_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    qf::SleepMs(300);
    const size_t half = content.size() / 2 + 3;
    write(fd, content.data(), half);
    qf::SleepMs(300);
    write(fd, content.data() + half, content.size() - half);
    close(fd);
}

void Soak::Disturb(std::string what, int64_t fromMs, std::vector<int> pfos, bool filteredOnly) {
    std::lock_guard lock(mutex_);
    disturbances_.push_back(
        {std::move(what), fromMs, qf::MonotonicMs() + kSettleMs, std::move(pfos), filteredOnly});
}

void Soak::Worker(bool udp, int64_t deadline, uint32_t seed) {
    std::mt19937 random(seed);
    auto chance = [&](double p) { return std::uniform_real_distribution<>(0, 1)(random) < p; };
    auto streamSize = [&] {
        const double top = std::log(double(kMaxStreamBytes));
        return uint64_t(std::exp(std::uniform_real_distribution<>(0, top)(random))) - 1;
    };
    while (qf::MonotonicMs() < deadline) {
        SessionRecord record;
        record.id = nextId_++;
        record.udp = udp;
        if (udp) {
            record.pfo = chance(0.5) ? kSteadyUDP : kEditedUDP;
            record.clientAddress = ClientAddress(record.id, false);
            const int datagrams = std::uniform_int_distribution<>(1, 30)(random);
            RunDatagramSession(record, plan_[record.pfo].localPort,
                               {datagrams, uint32_t(random())});
        } else {
            record.pfo = std::uniform_int_distribution<>(kSteadyTCP, kRestartedTCP)(random);
            const uint32_t filteredId =
                record.pfo == kSteadyTCP && chance(0.3) ? nextFilteredId_++ : kFilteredAddresses;
            const bool filtered = filteredId < kFilteredAddresses;
            record.clientAddress = ClientAddress(filtered ? filteredId : record.id, filtered);
            StreamPlan plan{streamSize(), streamSize()};
            plan.ending = chance(0.1)    ? Ending::Reset
                          : chance(0.28) ? Ending::ServerFirst
                                         : Ending::HalfClose;
            record.ending = plan.ending;
            plan.resetAfter = std::uniform_int_distribution<uint64_t>(0, plan.upBytes + 32)(random);
            RunStreamSession(record, plan_[record.pfo].localPort, plan);
        }
        std::lock_guard lock(mutex_);
        records_.push_back(record);
    }
}

void Soak::Faults(int64_t deadline, uint32_t seed) {
    std::mt19937 random(seed);
    const int64_t truncateAt = qf::MonotonicMs() + loadMs_ / 2;
    bool filterSome = false;
    int64_t filterSince = 0;
    while (qf::MonotonicMs() + 3000 < deadline) {
        qf::SleepMs(std::uniform_int_distribution<>(800, 2500)(random));
        const int64_t now = qf::MonotonicMs();
        if (!truncated_ && now >= truncateAt) {
            WriteFilter(filterSome ? kFilterSome : kFilterAll, true);
            Disturb("filter file rewritten in place", now, {kSteadyTCP});
            truncated_ = true;
            continue;
        }
        switch (std::uniform_int_distribution<>(0, 4)(random)) {
            case 0:  // the destination moves between two backends
                plan_[kEditedTCP].remotePort =
                    plan_[kEditedTCP].remotePort == first_.port() ? second_.port() : first_.port();
                if (!program_.Reload(plan_)) Problem("an edit of the TCP PFO was not applied");
                Disturb("TCP PFO edited", now, {kEditedTCP});
                break;
            case 1:  // stopped and started again
                plan_[kRestartedTCP].enabled = false;
                if (!program_.Reload(plan_)) Problem("the TCP PFO was not stopped");
                qf::SleepMs(300);
                plan_[kRestartedTCP].enabled = true;
                if (!program_.Reload(plan_)) Problem("the TCP PFO was not started again");
                Disturb("TCP PFO restarted", now, {kRestartedTCP});
                break;
            case 2:
                plan_[kEditedUDP].udpTimeoutMs =
                    plan_[kEditedUDP].udpTimeoutMs == 4000 ? 5000 : 4000;
                if (!program_.Reload(plan_)) Problem("an edit of the UDP PFO was not applied");
                Disturb("UDP PFO edited", now, {kEditedUDP});
                break;
            case 3:
                second_.Restart(300);
                Disturb("backend restarted", now, {kEditedTCP});
                break;
            case 4:
                filterSome = !filterSome;
                WriteFilter(filterSome ? kFilterSome : kFilterAll, false);
                if (filterSome) {
                    filterSince = now;
                } else {
                    Disturb("filter rejected 127.250.0.0/16", filterSince, {kSteadyTCP}, true);
                }
                break;
        }
        ++faults_;
    }
    if (filterSome) {
        Disturb("filter rejected 127.250.0.0/16", filterSince, {kSteadyTCP}, true);
        std::lock_guard lock(mutex_);
        disturbances_.back().toMs = INT64_MAX;
    }
}

void Soak::Load(int64_t durationMs, bool withFaults) {
    const int64_t deadline = qf::MonotonicMs() + durationMs;
    std::vector<std::thread> threads;
    for (int i = 0; i < kTCPWorkers + kUDPWorkers; ++i)
        threads.emplace_back([this, i, deadline, seed = uint32_t(random_())] {
            Worker(i >= kTCPWorkers, deadline, seed);
        });
    if (withFaults) Faults(deadline, uint32_t(random_()));
    for (std::thread& thread : threads) thread.join();
}

// Sockets and files as before; pipes only as spares of threads that live, no more than two
// for each (the relay loops close their spare pipes after a quiet while).
bool Quiet(const ProcessFigures& before, const ProcessFigures& after) {
    return after.sockets <= before.sockets && after.otherDescriptors <= before.otherDescriptors &&
           after.pipes <= 2 * after.threads && after.threads <= before.threads;
}

// Every UDP session times out and every parked thread ends by then.
bool Soak::WaitForQuiet(const ProcessFigures& baseline, ProcessFigures& after) {
    const int64_t deadline = qf::MonotonicMs() + kQuietAfterMs + 5000;
    for (;;) {
        after = program_.Figures();
        if (Quiet(baseline, after)) return true;
        if (qf::MonotonicMs() > deadline) return false;
        qf::SleepMs(250);
    }
}

void Soak::Problem(std::string text) {
    std::lock_guard lock(mutex_);
    problems_.push_back(std::move(text));
}

bool Soak::Explained(const SessionRecord& record) const {
    if (record.ending == Ending::Reset) return true;
    for (const Disturbance& d : disturbances_) {
        if (d.toMs < record.startMs - 250 || d.fromMs > record.endMs + 250) continue;
        if (std::find(d.pfos.begin(), d.pfos.end(), record.pfo) == d.pfos.end()) continue;
        if (!d.filteredClientsOnly || IsFiltered(record.clientAddress)) return true;
    }
    return false;
}

std::string Describe(const SessionRecord& r, int64_t baseMs) {
    return std::string(r.udp ? "UDP" : "TCP") + " session " + std::to_string(r.id) + " from " +
           AddressText(r.clientAddress) + " via PFO " + std::to_string(r.pfo) + " at " +
           std::to_string(r.startMs - baseMs) + "-" + std::to_string(r.endMs - baseMs) +
           " ms sent " + std::to_string(r.sent) + ", received " + std::to_string(r.received);
}

struct LoggedTotals {
    std::string otherEvents;  // rejections, with their reasons
    int accepted = 0;
    int ended = 0;
    int64_t clientData = 0;
    int64_t serverData = 0;
};

void Soak::CheckAgainstLog() {
    std::map<std::string, LoggedTotals> logged;
    for (const SessionEntry& entry : program_.SessionEntries()) {
        LoggedTotals& totals = logged[entry.protocol + " " + entry.client];
        if (entry.accepted) ++totals.accepted;
        if (!entry.ended) {
            if (!entry.accepted) totals.otherEvents += "; " + entry.event;
            continue;
        }
        ++totals.ended;
        totals.clientData += entry.clientData;
        totals.serverData += entry.serverData;
    }
    for (const auto& [client, totals] : logged)
        if (totals.accepted != totals.ended)
            Problem(client + ": " + std::to_string(totals.accepted) + " accepted but " +
                    std::to_string(totals.ended) + " ended in the log");
    for (const SessionRecord& r : records_) {
        const LoggedTotals totals =
            logged[(r.udp ? "UDP " : "TCP ") + AddressText(r.clientAddress)];
        const PeerCount backend = backendCounts_.Of(r.id);
        const std::string where =
            Describe(r, loadStartMs_) + "; log " + std::to_string(totals.clientData) + "/" +
            std::to_string(totals.serverData) + "; backend " + std::to_string(backend.received) +
            "/" + std::to_string(backend.sent) + totals.otherEvents;
        // A backend restarted under a session may still have closed in order towards it.
        const bool completed = r.outcome == Outcome::Completed && (r.udp || backend.complete);
        if (r.outcome == Outcome::Failed) {
            Problem(where + ": " + r.failure);
        } else if (completed) {
            if (!r.udp && totals.ended != 1) Problem(where + ": not one session in the log");
            if (uint64_t(totals.clientData) != r.sent || backend.received != r.sent ||
                uint64_t(totals.serverData) != r.received || backend.sent != r.received)
                Problem(where + ": totals differ");
        } else {
            if (!Explained(r)) Problem(where + ": cut while nothing disturbed it");
            // What the forwarder counted lies between what one peer sent and the other got.
            if (uint64_t(totals.clientData) < backend.received ||
                uint64_t(totals.clientData) > r.sent || uint64_t(totals.serverData) < r.received ||
                uint64_t(totals.serverData) > backend.sent)
                Problem(where + ": totals outside what the peers counted");
        }
    }
    if (const size_t corrupt = backendCounts_.CorruptSessions())
        Problem(std::to_string(corrupt) + " sessions brought corrupted bytes to a backend");
}

void Soak::Check(const ProcessFigures& before, const ProcessFigures& after) {
    // AddressSanitizer keeps freed memory in quarantine on purpose: no bound holds there.
    if (!kUnderAddressSanitizer && after.residentKiB > before.residentKiB + kResidentGrowthKiB)
        Problem("resident memory grew by more than the bound");
    CheckAgainstLog();
}

void Soak::Report(const ProcessFigures& before, const ProcessFigures& after) const {
    std::map<std::string, int> outcomes;
    uint64_t bytes = 0;
    static const char* const names[] = {"completed", "cut", "refused", "failed"};
    for (const SessionRecord& r : records_) {
        ++outcomes[std::string(r.udp ? "UDP " : "TCP ") + names[int(r.outcome)] +
                   (r.ending == Ending::Reset && !r.udp ? " (client reset)" : "")];
        bytes += r.sent + r.received;
    }
    std::printf("sessions: %zu, %.1f MiB through the PFOs, %d faults injected\n", records_.size(),
                bytes / 1048576.0, faults_);
    for (const auto& [what, count] : outcomes) std::printf("  %-28s %d\n", what.c_str(), count);
    std::printf(
        "sockets %d -> %d, pipes %d -> %d, other descriptors %d -> %d, threads %d -> %d, "
        "resident %lld -> %lld KiB (bound +%lld)\n",
        before.sockets, after.sockets, before.pipes, after.pipes, before.otherDescriptors,
        after.otherDescriptors, before.threads, after.threads, (long long)before.residentKiB,
        (long long)after.residentKiB, (long long)kResidentGrowthKiB);
    for (size_t i = 0; i < problems_.size() && i < 30; ++i)
        std::printf("PROBLEM: %s\n", problems_[i].c_str());
    if (problems_.size() > 30) std::printf("... %zu problems in all\n", problems_.size());
    std::printf("%s\n", problems_.empty() ? "PASSED" : "FAILED");
}

int Soak::Run() {
    if (!StartProgram()) {
        std::printf("FAILED: the program did not forward\n%s", program_.Output().c_str());
        return 1;
    }
    Load(3000, false);  // warms up what the first sessions create once
    qf::SleepMs(kQuietAfterMs);
    const ProcessFigures before = program_.Figures();
    const std::string descriptorsBefore = program_.DescriptorTargets();
    loadStartMs_ = qf::MonotonicMs();
    Load(loadMs_, true);
    ProcessFigures after;
    WaitForQuiet(before, after);
    qf::SleepMs(1500);  // the log file is written every second
    if (!Quiet(before, after))
        Problem("descriptors or threads left after the load; open before: " + descriptorsBefore +
                "; after: " + program_.DescriptorTargets());
    if (!program_.Stop(20000)) Problem("the program did not end in order on SIGTERM");
    Check(before, after);
    Report(before, after);
    if (!problems_.empty()) {
        for (const Disturbance& d : disturbances_)
            std::printf("disturbance: %s at %lld-%lld ms\n", d.what.c_str(),
                        (long long)(d.fromMs - loadStartMs_), (long long)(d.toMs - loadStartMs_));
        std::printf("%s", program_.Output().c_str());
    }
    return problems_.empty() ? 0 : 1;
}

}  // namespace
}  // namespace soak

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: soak_test <executable> [--seconds N | --minutes N] [--seed N]\n");
        return 2;
    }
    int64_t loadMs = 60000;
    uint32_t seed = uint32_t(time(nullptr));
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const long value = std::stol(argv[i + 1]);
        if (option == "--seconds") loadMs = value * 1000;
        if (option == "--minutes") loadMs = value * 60000;
        if (option == "--seed") seed = uint32_t(value);
    }
    std::printf("load for %lld s, seed %u\n", (long long)(loadMs / 1000), seed);
    std::fflush(stdout);
    return soak::Soak(argv[1], loadMs, seed).Run();
}

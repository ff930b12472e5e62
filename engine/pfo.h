#pragma once
// One port forwarding operation (PFO): its configuration, run state, sockets, sessions and
// counters.
//
// Ownership and threads. Each lock guards the one member named after it, so what a lock
// guards shows in the type:
// - ConfigLock guards `config`. It is written only while the PFO is not running; the PFO's
//   own threads read it without the lock while it runs; other readers (display, web, settings
//   writer) take ConfigLock. Note may change at any time, and so may the filter settings
//   (EnableIPFilter ... DTFIPFilter_ApplyToExistingConnectionsOnUpdate), which the listeners
//   and the dynamic filter thread therefore read under ConfigLock.
// - FilterLock guards `filters`, `dynamicFilters` and `filterIndexes`, held only to read or
//   replace a pointer; a list is never changed once installed.
// - ResolvedLock guards `resolved`, written by listener and session threads.
// - EditLock guards `pendingEdit` (taken after PFOListLock, before ConfigLock and FilterLock).
// - Status, Enabled, StopRequested: atomics written by one side, polled by the other.
// - PFOThreadCount, SessionCount, TotalSessions, StatisticsResets change under the engine's
//   CounterLock and are read without it. Byte counters are atomic adds. SessionsSettingUp and
//   TCPListening are read and written only under CounterLock.
// - UDPSessions: UDPListLock (taken before a session's DestinationLock). The UDP listener adds
//   sessions; the primary reply thread of a session removes it; the sweeper, the ICMP receiver
//   and StopPFO walk the list.
// - Rates belong to the traffic sampler's thread (the main window's timer) alone.
// - A PFO is shared: the list and every thread working for it hold a reference, so it lives
//   until its last thread has ended.

#include <array>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "base/text.h"
#include "base/wake_flag.h"
#include "engine/pfo_config.h"
#include "engine/rate_history.h"
#include "engine/worker_queue.h"
#include "net/ip_filter.h"
#include "platform/socket.h"
#include "platform/socket_address.h"

namespace qf {

struct EngineState;
struct TCPSession;
struct UDPSession;

enum class PFOStatus : uint8_t {
    Idle = 0,
    Starting = 1,
    ErrorStarting = 2,
    Started = 3,
    Stopped = 253,
    ErrorStopping = 254,
    Stopping = 255,
};

// The traffic sampler's state of one PFO.
struct TrafficRates {
    RateHistory client;
    RateHistory server;
    uint32_t resetsSeen = 0;
    int32_t shownSessions = 0;
    int32_t shownTotal = 0;
};

// An accept and a reject list of address ranges; null when absent.
struct FilterRanges {
    RangeListPtr AcceptRanges, RejectRanges;
};

// Resolution texts keep at most this many characters: a name service or an adapter list may
// give long texts, and the display and the status pages show one line of them.
inline constexpr size_t kResolutionTextLimit = 255;

// The dynamic filter's first check: ahead of any clock reading on a machine up for less than
// 11 minutes and far enough behind it afterwards, so either way the first check is due at once.
inline constexpr int64_t kNeverCheckedMs = 666000;

// What the PFO's threads found for its host specifications.
struct PFOResolution {
    Text LocalResolvedText, LocalResolveDetail;
    Text OLResolvedText, OLResolveDetail;
    Text RemoteResolvedText, RemoteResolveDetail;
    bool OLDisplayStale = false;
    SocketAddress OLResolvedAddress;
    Text StartError;          // why the last start failed, the status display shows it
    Text ReportedStartError;  // the reason last reported to the administrator; empty once started
};

struct PFO : std::enable_shared_from_this<PFO> {
    explicit PFO(EngineState& engine);
    PFO(const PFO&) = delete;
    PFO& operator=(const PFO&) = delete;

    EngineState& engine;
    // Unique among the PFOs of this run and never reused, so that a page naming a deleted PFO
    // cannot reach another one. Not kept across restarts.
    const uint64_t ID;

    std::atomic<bool> Enabled{false};
    std::atomic<bool> StartAttempted{false};
    std::atomic<PFOStatus> Status{PFOStatus::Stopped};
    // The status the display's row shows: the reconciler's thread, which also draws the rows.
    PFOStatus LastShownStatus = PFOStatus::Stopped;
    std::atomic<int> StartRetryTicks{0};  // reconciler and request operations
    WakeFlag StopRequested;    // the PFO's sleeping threads wake when it is set, or nudged
    WorkerQueue WorkerActive;  // a start, stop, edit or delete worker owns the PFO or waits
    // The edited copy last asked for and not yet applied; reload compares the file with it,
    // since the PFO itself changes only when that edit's turn comes.
    mutable std::mutex EditLock;
    std::shared_ptr<const PFO> pendingEdit;
    std::atomic<bool> DeletionAsked{false};

    mutable std::mutex ConfigLock;
    PFOConfig config;

    // Milliseconds on the monotonic clock; the dynamic filter thread's alone.
    int64_t DTFIPLastCheck = kNeverCheckedMs;

    mutable std::mutex ResolvedLock;
    PFOResolution resolved;

    // Set by the listener before it reports Started, under ResolvedLock; read freely by the
    // listener and its sessions, by other threads (the interface checker) under ResolvedLock.
    SocketAddress LocalAddress;
    SocketAddress ListenAddress;
    const SocketAddress PlaceholderOLAddress;

    // Owned by the listener (TCP: the relay loop that retires it), which closes them; others
    // only shut them down. UDP reply threads send on ListenSocket: the listener closes it once
    // its session list is empty.
    Socket ListenSocket;
    Socket ICMPSocket;  // the ICMP receiver reads and sends on it until it reports its end
    std::atomic<bool> ICMPReceiverRunning{false};
    std::atomic<bool> SweeperFinished{true};

    std::mutex TCPListLock;
    std::list<TCPSession*> TCPSessions;
    std::mutex UDPListLock;
    std::list<UDPSession*> UDPSessions;

    std::atomic<int32_t> PFOThreadCount{0};
    std::atomic<int32_t> SessionCount{0};
    std::atomic<int32_t> TotalSessions{0};
    // TCP sessions admitted and not yet counted in SessionCount nor refused: with them the
    // limit holds while several loops accept and set-ups wait for their connections.
    int32_t SessionsSettingUp = 0;
    // TCP: the relay loops accept on the listener, from its start until a loop retires it.
    // Under CounterLock.
    bool TCPListening = false;
    // TCP: from the listener's start until its last session in the relay loops has ended and
    // it is Stopped; a stop waits for it.
    std::atomic<bool> InRelayPool{false};
    std::atomic<double> ClientBytes{0.0};
    std::atomic<double> ServerBytes{0.0};
    std::atomic<uint32_t> StatisticsResets{0};  // lets the sampler restart the rate histories
    TrafficRates Rates;

    mutable std::mutex FilterLock;
    FilterRanges filters;         // the static lists: configuration, edited with `config`
    FilterRanges dynamicFilters;  // installed only by the dynamic filter thread
    // Admission's search index of each of the four lists (static accept and reject, dynamic
    // accept and reject), with the list it was built from: rebuilt when that list was replaced.
    struct IndexedRanges {
        RangeListPtr list;
        RangeIndexPtr index;
    };
    std::array<IndexedRanges, 4> filterIndexes;
};

using PFOPtr = std::shared_ptr<PFO>;

// Running: neither Stopped nor ErrorStarting.
bool IsPFORunning(const PFO& pfo);
bool IsRunningStatus(PFOStatus status);

// A new PFO from the engine's defaults (the values last used in the options dialog).
PFOPtr CreatePFO(EngineState& engine);
// A detached copy of the configuration for editing; its range lists are its own copies.
PFOPtr CopyPFOForEditing(const PFO& source);
// The configuration and the static filter lists of `from` replace those of `to`, each under
// its lock. `to` must not be running.
void CopyPFOConfiguration(PFO& to, const PFO& from);

// Why the PFO cannot start, for the window and the pages: empty unless it is ErrorStarting.
Text StartErrorText(const PFO& pfo);

}  // namespace qf

#include "engine/tcp_relays.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/engine_state.h"
#include "engine/engine_threads.h"
#include "engine/tcp_session.h"
#include "platform/poller.h"

namespace qf {
namespace {

constexpr size_t kChunkBytes = 65536;
// A receive at least this large suggests bulk data: the direction's next one splices through a
// pipe, which moves pages instead of copying them. Below it, a receive into the loop's buffer
// and a send cost fewer and cheaper calls than two splices for a few bytes.
constexpr size_t kSpliceFrom = 16384;
// A direction moves at most this many chunks in one turn, so that one busy session cannot
// hold up the others of its loop; it then waits for its next turn in the loop's queue.
constexpr int kChunksPerTurn = 16;
constexpr size_t kMostSparePipes = 32;
// Spare pipes are closed after this long without an event, like a parked thread's.
constexpr int kSparePipesIdleMs = 10000;
constexpr size_t kEventsPerWait = 64;
// How soon the listener tries again when it could take no connection for want of descriptors.
constexpr int kAcceptRetryMs = 10;

// One direction of a session. Bulk data is spliced and waits in a pipe; small messages and
// captured bytes are copied, and what the destination did not take at once waits in a buffer
// of the direction's own. A pipe or buffer is held only while bytes wait in it.
struct Direction {
    Direction(Socket& from, Socket& to, std::atomic<double>& pfoCounter, double& sessionCounter,
              CaptureFile* captureFile)
        : source(&from),
          destination(&to),
          pfoBytes(&pfoCounter),
          sessionBytes(&sessionCounter),
          capture(captureFile) {}
    Socket* source;
    Socket* destination;
    std::atomic<double>* pfoBytes;
    double* sessionBytes;
    CaptureFile* capture;
    std::optional<Pipe> pipe;
    std::unique_ptr<char[]> unsent;
    size_t sent = 0;        // of the unsent buffer's bytes
    size_t pending = 0;     // received and not yet sent
    bool splicing = false;  // the last receive was bulk
    // A short receive means that nothing waits, unless the source reported its end (still to
    // be read) or urgent data (a receive stops short at its mark, a splice for good): then the
    // direction copies, and receives until one answers "not ready".
    bool receiveToEmpty = false;
    bool sourceClosed = false;
    bool ended = false;
    bool queued = false;  // in the loop's queue for another turn
    // The capture file's queue reached its bound: the direction receives nothing more until
    // its writer has room again, so a slow disk holds up this session alone.
    bool captureFull = false;
    bool awaitingCapture = false;  // in the loop's list of those waiting for room
};

struct Relayed;

// What the poller hands back for one socket of a session.
struct SocketTag {
    Relayed* relayed;
    bool client;
};

// A session while its loop relays it. The loop thread alone touches it once adopted.
struct Relayed {
    explicit Relayed(std::shared_ptr<TCPSession> s)
        : session(std::move(s)),
          toServer(session->client, session->server, session->pfo->ClientBytes, session->clientData,
                   session->capture.client.get()),
          toClient(session->server, session->client, session->pfo->ServerBytes, session->serverData,
                   session->capture.server.get()) {}
    std::shared_ptr<TCPSession> session;
    Direction toServer, toClient;
    SocketTag clientTag{this, true}, serverTag{this, false};
    bool finished = false;
    bool placed = false;  // its loop has decided where its bulk data moves
    // Released by Adopt before the poller can report the session; the loop acquires it with
    // each event, which orders Adopt's writes before the loop's reads for the race detector.
    // Broken: only the client's socket could be watched, so the loop must end the session.
    enum Watching : int { Adopting, Watched, Broken };
    std::atomic<int> watching{Adopting};
};

// The loop whose thread is calling an acceptor: the sessions set up there may stay on it.
thread_local RelayLoop* tAcceptingLoop = nullptr;

// How a capture writer wakes a loop that has a direction waiting for room. Shared with the
// writers, which may call it after the loop has gone.
class CaptureWake {
  public:
    explicit CaptureWake(Poller& poller) : poller_(&poller) {}
    void Call() {
        due_.store(true, std::memory_order_release);
        std::lock_guard lock(lock_);
        if (poller_) poller_->Wake();
    }
    // Loop thread: some file may have room again.
    bool TakeDue() {
        return due_.load(std::memory_order_relaxed) &&
               due_.exchange(false, std::memory_order_acq_rel);
    }
    void Detach() {
        std::lock_guard lock(lock_);
        poller_ = nullptr;
    }

  private:
    std::atomic<bool> due_{false};
    std::mutex lock_;  // guards poller_
    Poller* poller_;
};

// A listening socket's tag carries its listener's id, odd so that it is never a SocketTag's
// address: a loop looks the listener up, and finds none once it was retired.
void* ListenerTag(uint64_t id) { return reinterpret_cast<void*>(uintptr_t(id << 1 | 1)); }
bool IsListenerTag(const void* tag) { return (reinterpret_cast<uintptr_t>(tag) & 1) != 0; }
uint64_t ListenerId(const void* tag) { return reinterpret_cast<uintptr_t>(tag) >> 1; }

// Listeners due to accept, each once.
void AddDue(std::vector<uint64_t>& due, uint64_t id) {
    if (std::find(due.begin(), due.end(), id) == due.end()) due.push_back(id);
}

}  // namespace

struct TCPRelays::Listener {
    Listener(uint64_t id, const Socket& socket, std::function<Accepting()> accept,
             std::function<void()> retire)
        : id(id), socket(socket), accept(std::move(accept)), retire(std::move(retire)) {}
    const uint64_t id;
    const Socket& socket;
    const std::function<Accepting()> accept;
    const std::function<void()> retire;
    std::mutex acceptLock;  // held while `accept` is called; guards `open`
    bool open = true;
};

class RelayLoop {
  public:
    RelayLoop(Poller poller, TCPRelays& relays)
        : poller_(std::move(poller)),
          relays_(relays),
          buffer_(new char[kChunkBytes]),
          captureWake_(std::make_shared<CaptureWake>(poller_)) {}
    ~RelayLoop() { captureWake_->Detach(); }

    // Takes `relayed` over, or leaves it with the caller and answers false.
    bool Adopt(std::unique_ptr<Relayed>& relayed);
    void Stop();
    // Until the loop may end: it has been stopped and its last session has ended.
    void Run();

    // Any thread. The loop accepts on the listener whenever connections wait.
    Status WatchListener(const TCPRelays::Listener& listener);
    void UnwatchListener(const TCPRelays::Listener& listener);
    // Any thread: the loop accepts on the listener at its next turn, for connections that
    // waited before it was watched.
    void AcceptSoon(uint64_t listenerId);
    // On the loop's thread: its last turn left work for the next one.
    bool Saturated() const { return saturated_; }
    // Before the loop's thread starts: the loops bulk sessions are spread over (this one among
    // them), and the turn they share, so that bulk sessions alternate whichever loop set them up.
    void ShareBulkWith(std::vector<RelayLoop*> loops, std::atomic<size_t>& turn) {
        bulkPlaces_ = std::move(loops);
        bulkTurn_ = &turn;
    }

  private:
    // Waits for events and handles them; false once the loop may end.
    bool Turn();
    // Accepts on the listeners where connections may wait.
    void AcceptDue();
    Accepting Accept(TCPRelays::Listener& listener);
    int WaitLimitMs() const;
    void Handle(const Poller::Event& event);
    void Move(Relayed& relayed, Direction& direction);
    Transfer Splice(Direction& direction);
    Transfer Copy(Direction& direction, bool& failed);
    Transfer Drain(Direction& direction);
    void Rest(Direction& direction);
    void Fail(Relayed& relayed);
    void EndIfDone(Relayed& relayed);
    void RunQueued();
    void AwaitCaptureRoom(Relayed& relayed, Direction& direction);
    void ResumeCaptured();
    void PlaceBulk(Relayed& relayed);
    void HandOverBulk();
    void Rewatch(Relayed& relayed);
    void ReleaseFinished();
    bool MayEnd();

    Poller poller_;
    TCPRelays& relays_;  // outlives the loop's thread
    std::mutex mutex_;   // guards the four below
    size_t sessions_ = 0;
    bool stopping_ = false;
    bool ended_ = false;
    std::vector<uint64_t> acceptSoon_;  // listener ids
    // Set under mutex_ with acceptSoon_, so that a turn takes the lock only when one waits.
    std::atomic<bool> acceptSoonWaiting_{false};
    // The loop thread's alone:
    const std::unique_ptr<char[]> buffer_;  // copied bytes pass through it
    std::vector<Pipe> sparePipes_;
    std::vector<std::pair<Relayed*, Direction*>> queue_;
    std::vector<std::pair<Relayed*, Direction*>> awaitingCapture_;
    const std::shared_ptr<CaptureWake> captureWake_;
    std::vector<Relayed*> finished_;  // deleted after the events of one wait were handled
    // The listeners to accept on at the next turn, and after a short wait (no descriptor was
    // left): ids, so that a retired one is simply not found.
    std::vector<uint64_t> acceptNow_, acceptLater_;
    bool saturated_ = false;
    std::vector<RelayLoop*> bulkPlaces_;
    std::atomic<size_t>* bulkTurn_ = nullptr;
    std::vector<std::pair<Relayed*, RelayLoop*>> handingOver_;
};

bool RelayLoop::Adopt(std::unique_ptr<Relayed>& relayed) {
    TCPSession& session = *relayed->session;
    Relayed* raw = relayed.get();
    // Held until both sockets are watched: the loop takes it before it deletes finished
    // sessions, so this one cannot go while it is still being adopted.
    std::lock_guard lock(mutex_);
    if (ended_ || stopping_) return false;
    raw->watching.store(Relayed::Watched, std::memory_order_release);
    if (!poller_.Watch(session.client, &raw->clientTag)) return false;
    ++sessions_;
    relayed.release();
    if (!poller_.Watch(session.server, &raw->serverTag)) {
        // The loop ends the session, woken by the shutdown of the socket it watches.
        raw->watching.store(Relayed::Broken, std::memory_order_release);
        session.client.Shutdown();
    }
    return true;
}

void RelayLoop::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    poller_.Wake();
}

bool RelayLoop::MayEnd() {
    std::lock_guard lock(mutex_);
    ended_ = stopping_ && sessions_ == 0;
    return ended_;
}

int RelayLoop::WaitLimitMs() const {
    if (!queue_.empty() || !acceptNow_.empty()) return 0;
    if (!acceptLater_.empty()) return kAcceptRetryMs;
    return sparePipes_.empty() ? -1 : kSparePipesIdleMs;
}

bool RelayLoop::Turn() {
    Poller::Event events[kEventsPerWait];
    const int limitMs = WaitLimitMs();
    const auto ready = poller_.Wait(events, kEventsPerWait, limitMs);
    if (!ready) {
        SleepMs(10);  // not expected: the poller is the loop's own
        return true;
    }
    if (*ready == 0 && limitMs == kSparePipesIdleMs) sparePipes_.clear();
    for (uint64_t id : acceptLater_) AddDue(acceptNow_, id);
    acceptLater_.clear();
    for (size_t i = 0; i < *ready; ++i)
        if (events[i].tag) Handle(events[i]);
    ResumeCaptured();
    RunQueued();
    HandOverBulk();
    ReleaseFinished();
    saturated_ = *ready == kEventsPerWait || !queue_.empty();
    return !MayEnd();
}

void RelayLoop::Run() {
    do {
        AcceptDue();
    } while (Turn());
}

Status RelayLoop::WatchListener(const TCPRelays::Listener& listener) {
    return poller_.WatchListening(listener.socket, ListenerTag(listener.id));
}

void RelayLoop::UnwatchListener(const TCPRelays::Listener& listener) {
    poller_.Unwatch(listener.socket);
}

void RelayLoop::AcceptSoon(uint64_t listenerId) {
    {
        std::lock_guard lock(mutex_);
        acceptSoon_.push_back(listenerId);
        acceptSoonWaiting_.store(true, std::memory_order_release);
    }
    poller_.Wake();
}

void RelayLoop::AcceptDue() {
    if (acceptSoonWaiting_.load(std::memory_order_acquire)) {
        std::lock_guard lock(mutex_);
        for (uint64_t id : acceptSoon_) AddDue(acceptNow_, id);
        acceptSoon_.clear();
        acceptSoonWaiting_.store(false, std::memory_order_relaxed);
    }
    if (acceptNow_.empty()) return;
    const std::vector<uint64_t> due = std::move(acceptNow_);
    acceptNow_.clear();
    for (uint64_t id : due) {
        const std::shared_ptr<TCPRelays::Listener> listener = relays_.FindListener(id);
        if (!listener) continue;
        switch (Accept(*listener)) {
            case Accepting::Drained: break;
            case Accepting::More: AddDue(acceptNow_, id); break;
            case Accepting::Later: AddDue(acceptLater_, id); break;
            case Accepting::Ended: relays_.Retire(listener); break;
        }
    }
}

Accepting RelayLoop::Accept(TCPRelays::Listener& listener) {
    std::lock_guard lock(listener.acceptLock);
    if (!listener.open) return Accepting::Drained;
    tAcceptingLoop = this;
    const Accepting accepting = listener.accept();
    tAcceptingLoop = nullptr;
    return accepting;
}

void RelayLoop::Handle(const Poller::Event& event) {
    if (IsListenerTag(event.tag)) return AddDue(acceptNow_, ListenerId(event.tag));
    const SocketTag& tag = *static_cast<SocketTag*>(event.tag);
    Relayed& relayed = *tag.relayed;
    const int watching = relayed.watching.load(std::memory_order_acquire);
    if (relayed.finished) return;
    // An error (a reset) ends the session at once, also while the direction that reads this
    // socket waits for the other peer to take what it already has.
    if (watching == Relayed::Broken || event.error) return Fail(relayed);
    Direction& from = tag.client ? relayed.toServer : relayed.toClient;
    Direction& to = tag.client ? relayed.toClient : relayed.toServer;
    if (event.peerClosed || event.urgent || event.hungUp) from.receiveToEmpty = true;
    if (event.input || event.hungUp) Move(relayed, from);
    if ((event.output || event.hungUp) && to.pending > 0 && !relayed.finished) Move(relayed, to);
}

Transfer RelayLoop::Splice(Direction& d) {
    if (!d.pipe) {
        if (!sparePipes_.empty()) {
            d.pipe = std::move(sparePipes_.back());
            sparePipes_.pop_back();
        } else if (auto opened = Pipe::Open()) {
            d.pipe = std::move(*opened);
        } else {
            return {Transfer::State::Failed, 0};
        }
    }
    const Transfer received = d.pipe->FillFrom(*d.source, kChunkBytes);
    if (received.moved()) d.pending = received.bytes;
    return received;
}

// Receives into the loop's buffer and sends at once; what the destination does not take
// waits in the direction's own buffer. `failed`: the send failed.
Transfer RelayLoop::Copy(Direction& d, bool& failed) {
    const Transfer received = d.source->ReceiveNow(buffer_.get(), kChunkBytes);
    if (!received.moved() || received.bytes == 0) return received;
    if (d.capture) d.captureFull = !d.capture->Write(buffer_.get(), received.bytes);
    const Transfer sent = d.destination->SendNow(buffer_.get(), received.bytes);
    failed = sent.failed();
    const size_t rest = received.bytes - sent.bytes;
    if (failed || rest == 0) return received;
    d.unsent.reset(new (std::nothrow) char[rest]);
    if (!d.unsent) {
        failed = true;
        return received;
    }
    std::memcpy(d.unsent.get(), buffer_.get() + sent.bytes, rest);
    d.sent = 0;
    d.pending = rest;
    return received;
}

Transfer RelayLoop::Drain(Direction& d) {
    if (!d.unsent) return d.pipe->DrainTo(*d.destination, d.pending);
    const Transfer sent = d.destination->SendNow(d.unsent.get() + d.sent, d.pending);
    if (sent.moved()) d.sent += sent.bytes;
    return sent;
}

// Nothing waits in the direction: its pipe goes back to the loop, its buffer is freed, so an
// idle session holds neither.
void RelayLoop::Rest(Direction& d) {
    if (d.pending > 0) return;
    d.unsent.reset();
    if (d.pipe && sparePipes_.size() < kMostSparePipes) sparePipes_.push_back(std::move(*d.pipe));
    d.pipe.reset();
}

// Moves what is ready until a call answers "not ready" or a receive was short (all that
// waited was taken: the next bytes bring a new event), the source has closed in order (which
// is passed on), or the turn is spent.
void RelayLoop::Move(Relayed& relayed, Direction& d) {
    if (d.ended || d.queued) return;
    for (int chunk = 0; chunk < kChunksPerTurn; ++chunk) {
        if (d.pending > 0) {
            const Transfer sent = Drain(d);
            if (sent.failed()) return Fail(relayed);
            if (sent.notReady()) return;  // the destination's "writable" brings it back
            d.pending -= sent.bytes;
            Rest(d);
            continue;
        }
        if (d.sourceClosed) {
            // Many clients send their request, close their side and then read the reply:
            // the other direction goes on until it ends as well.
            d.destination->ShutdownSend();
            d.ended = true;
            Rest(d);
            return EndIfDone(relayed);
        }
        if (d.awaitingCapture) return Rest(d);
        // Captured bytes must pass through the program; a splice would not show them.
        const bool splice = d.splicing && !d.capture && !d.receiveToEmpty;
        bool sendFailed = false;
        const Transfer received = splice ? Splice(d) : Copy(d, sendFailed);
        if (received.failed()) return Fail(relayed);
        if (received.notReady()) return Rest(d);
        if (received.bytes == 0) {
            d.sourceClosed = true;
            continue;
        }
        d.pfoBytes->fetch_add(static_cast<double>(received.bytes), std::memory_order_relaxed);
        *d.sessionBytes += static_cast<double>(received.bytes);
        if (sendFailed) return Fail(relayed);
        if (d.captureFull) AwaitCaptureRoom(relayed, d);
        d.splicing = received.bytes >= kSpliceFrom;
        // A splice stops short also when its pipe is full; a receive into the buffer only
        // when it took all that waited.
        if (!splice && received.bytes < kChunkBytes && !d.receiveToEmpty) return Rest(d);
    }
    d.queued = true;
    queue_.emplace_back(&relayed, &d);
    PlaceBulk(relayed);
}

// Asked at once when a write finds the file full: whenever a file is full, the direction
// that filled it waits for a wake-up, which has the loop look at every direction waiting.
void RelayLoop::AwaitCaptureRoom(Relayed& relayed, Direction& d) {
    d.captureFull = false;
    if (!d.capture->WhenRoom([wake = captureWake_] { wake->Call(); })) return;
    d.awaitingCapture = true;
    awaitingCapture_.emplace_back(&relayed, &d);
}

// Edge-triggered: what waited in the source while the direction did not read brings no new
// event, so a direction with room again takes another turn.
void RelayLoop::ResumeCaptured() {
    if (awaitingCapture_.empty() || !captureWake_->TakeDue()) return;
    std::erase_if(awaitingCapture_, [&](const auto& entry) {
        const auto [relayed, d] = entry;
        if (relayed->finished) return true;
        if (!d->capture->HasRoom()) return false;
        d->awaitingCapture = false;
        if (!d->queued) {
            d->queued = true;
            queue_.emplace_back(relayed, d);
        }
        return true;
    });
}

// A loop keeps the short sessions it sets up, but a bulk one (a direction that spent its whole
// turn) may take the most of a core: those are spread over the loops in turn, each decided once.
void RelayLoop::PlaceBulk(Relayed& relayed) {
    if (bulkPlaces_.size() < 2 || relayed.placed) return;
    relayed.placed = true;
    RelayLoop* place =
        bulkPlaces_[bulkTurn_->fetch_add(1, std::memory_order_relaxed) % bulkPlaces_.size()];
    if (place != this) handingOver_.emplace_back(&relayed, place);
}

// After the events of a wait: no event of this loop refers to the session any more once its
// sockets are unwatched. Its directions go over as they are, pipes and waiting bytes included;
// watching them anew reports whatever is ready.
void RelayLoop::HandOverBulk() {
    for (const auto& [handed, target] : handingOver_) {
        Relayed* relayed = handed;  // a lambda below cannot capture a structured binding
        // One waiting for capture room stays: its writer wakes this loop.
        if (relayed->finished || relayed->toServer.awaitingCapture ||
            relayed->toClient.awaitingCapture)
            continue;
        std::erase_if(queue_, [&](const auto& entry) { return entry.first == relayed; });
        relayed->toServer.queued = relayed->toClient.queued = false;
        poller_.Unwatch(relayed->session->client);
        poller_.Unwatch(relayed->session->server);
        {
            std::lock_guard lock(mutex_);
            --sessions_;
        }
        std::unique_ptr<Relayed> moving(relayed);
        if (!target->Adopt(moving)) Rewatch(*moving.release());
    }
    handingOver_.clear();
}

// A hand-over refused (the loops stop, or the other loop could not watch): the session stays.
void RelayLoop::Rewatch(Relayed& relayed) {
    {
        std::lock_guard lock(mutex_);
        ++sessions_;
    }
    if (!poller_.Watch(relayed.session->client, &relayed.clientTag) ||
        !poller_.Watch(relayed.session->server, &relayed.serverTag))
        Fail(relayed);
}

void RelayLoop::RunQueued() {
    auto turn = std::move(queue_);
    queue_.clear();
    for (auto [relayed, direction] : turn) {
        direction->queued = false;
        if (!relayed->finished) Move(*relayed, *direction);
    }
}

// A failed receive or send ends the whole session at once. Bytes left in a pipe then belong
// to no one: the pipe is closed, never handed to another session.
void RelayLoop::Fail(Relayed& relayed) {
    TCPSession& session = *relayed.session;
    session.server.Shutdown();
    session.client.Shutdown();
    for (Direction* d : {&relayed.toServer, &relayed.toClient}) {
        d->ended = true;
        d->pipe.reset();
        d->pending = 0;
        Rest(*d);
    }
    EndIfDone(relayed);
}

void RelayLoop::EndIfDone(Relayed& relayed) {
    if (!relayed.toServer.ended || !relayed.toClient.ended || relayed.finished) return;
    relayed.finished = true;
    FinishSession(*relayed.session);
    finished_.push_back(&relayed);
}

void RelayLoop::ReleaseFinished() {
    if (finished_.empty()) return;
    const auto finished = [](const auto& entry) { return entry.first->finished; };
    std::erase_if(queue_, finished);
    std::erase_if(awaitingCapture_, finished);
    {
        std::lock_guard lock(mutex_);  // waits for an Adopt still at work
        sessions_ -= finished_.size();
    }
    for (Relayed* relayed : finished_) {
        // Unwatched before the tags go: the sockets close only when the last holder of the
        // session lets go, and a forked child may hold copies for a while.
        poller_.Unwatch(relayed->session->client);
        poller_.Unwatch(relayed->session->server);
        delete relayed;
    }
    finished_.clear();
}

TCPRelays::TCPRelays(std::vector<std::unique_ptr<RelayLoop>> loops) : loops_(std::move(loops)) {}

TCPRelays::~TCPRelays() = default;

std::shared_ptr<TCPRelays> TCPRelays::Join(EngineState& engine) {
    std::lock_guard lock(engine.RelaysLock);
    if (!engine.relays) engine.relays = Start(engine);
    if (engine.relays) ++engine.relayUsers;
    return engine.relays;
}

void TCPRelays::Leave(EngineState& engine) {
    std::shared_ptr<TCPRelays> ending;
    {
        std::lock_guard lock(engine.RelaysLock);
        if (--engine.relayUsers == 0) ending = std::move(engine.relays);
    }
    if (ending) ending->Stop();
}

// One loop per core, each on a counted thread of the engine's; none when a thread cannot
// start.
std::shared_ptr<TCPRelays> TCPRelays::Start(EngineState& engine) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    auto relays = std::make_shared<TCPRelays>(std::vector<std::unique_ptr<RelayLoop>>{});
    for (unsigned i = 0; i < cores; ++i) {
        auto poller = Poller::Open();
        if (!poller) return nullptr;
        relays->loops_.push_back(std::make_unique<RelayLoop>(std::move(*poller), *relays));
    }
    std::vector<RelayLoop*> all;
    for (auto& loop : relays->loops_) all.push_back(loop.get());
    for (auto& loop : relays->loops_) loop->ShareBulkWith(all, relays->bulkTurn_);
    // Each loop's thread keeps every loop alive: any loop may hand a session to another.
    for (auto& loop : relays->loops_) {
        RelayLoop* running = loop.get();
        if (!StartCountedThread("TCPRelay", engine, nullptr,
                                [relays, running] { running->Run(); })) {
            relays->Stop();
            return nullptr;
        }
    }
    return relays;
}

// Every loop accepts: a new connection wakes one that waits, so the set-up and relaying of short
// connections spread over the cores without handing sessions between threads.
bool TCPRelays::AddListener(const Socket& listener, std::function<Accepting()> accept,
                            std::function<void()> retire) {
    std::shared_ptr<Listener> added;
    {
        std::lock_guard lock(listenersLock_);
        added = std::make_shared<Listener>(nextListenerId_++, listener, std::move(accept),
                                           std::move(retire));
        listeners_.emplace(added->id, added);
    }
    for (auto& loop : loops_) {
        if (loop->WatchListener(*added)) continue;
        {
            std::lock_guard lock(listenersLock_);
            listeners_.erase(added->id);
        }
        for (auto& watching : loops_) watching->UnwatchListener(*added);
        return false;
    }
    loops_[next_.fetch_add(1, std::memory_order_relaxed) % loops_.size()]->AcceptSoon(added->id);
    return true;
}

std::shared_ptr<TCPRelays::Listener> TCPRelays::FindListener(uint64_t id) {
    std::lock_guard lock(listenersLock_);
    const auto found = listeners_.find(id);
    return found == listeners_.end() ? nullptr : found->second;
}

void TCPRelays::Retire(const std::shared_ptr<Listener>& listener) {
    {
        std::lock_guard lock(listenersLock_);
        if (listeners_.erase(listener->id) == 0) return;  // another loop retires it
    }
    for (auto& loop : loops_) loop->UnwatchListener(*listener);
    {
        // Waits for a loop still accepting on it.
        std::lock_guard lock(listener->acceptLock);
        listener->open = false;
    }
    listener->retire();
}

// A loop keeps what it set up while it keeps up: no other thread then wakes for a short
// session, which costs more than relaying it (measured). The loops take the rest in turn, and
// the set-ups of other threads.
RelayLoop& TCPRelays::Choose() {
    RelayLoop* own = tAcceptingLoop;
    if (own && (!own->Saturated() || loops_.size() == 1)) return *own;
    RelayLoop* next = loops_[next_.fetch_add(1, std::memory_order_relaxed) % loops_.size()].get();
    if (next == own)
        next = loops_[next_.fetch_add(1, std::memory_order_relaxed) % loops_.size()].get();
    return *next;
}

bool TCPRelays::Adopt(const std::shared_ptr<TCPSession>& session) {
    auto relayed = std::make_unique<Relayed>(session);
    return Choose().Adopt(relayed);
}

void TCPRelays::Stop() {
    for (auto& loop : loops_) loop->Stop();
}

}  // namespace qf

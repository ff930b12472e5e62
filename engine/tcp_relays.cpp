#include "engine/tcp_relays.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/engine_threads.h"
#include "engine/tcp_session.h"
#include "platform/poller.h"

namespace qf {
namespace {

constexpr size_t kChunkBytes = 65536;
// A direction moves at most this many chunks in one turn, so that one busy session cannot
// hold up the others of its loop; it then waits for its next turn in the loop's queue.
constexpr int kChunksPerTurn = 16;
constexpr size_t kMostSparePipes = 32;
// Spare pipes are closed after this long without an event, like a parked thread's.
constexpr int kSparePipesIdleMs = 10000;
constexpr size_t kEventsPerWait = 64;

// One direction of a session. Its bytes wait in a pipe (spliced, never copied into the
// program) or, when they are captured, in a buffer; either is held only while bytes wait.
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
    std::unique_ptr<char[]> buffer;
    size_t sent = 0;     // of the buffer's bytes
    size_t pending = 0;  // received and not yet sent
    bool sourceClosed = false;
    bool ended = false;
    bool queued = false;  // in the loop's queue for another turn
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
    // Released by Adopt before the poller can report the session; the loop acquires it with
    // each event, which orders Adopt's writes before the loop's reads for the race detector.
    // Broken: only the client's socket could be watched, so the loop must end the session.
    enum Watching : int { Adopting, Watched, Broken };
    std::atomic<int> watching{Adopting};
};

}  // namespace

class RelayLoop {
  public:
    explicit RelayLoop(Poller poller) : poller_(std::move(poller)) {}

    bool Adopt(std::unique_ptr<Relayed> relayed);
    void Stop();
    void Run();

  private:
    void Handle(const Poller::Event& event);
    void Move(Relayed& relayed, Direction& direction);
    Transfer Fill(Direction& direction);
    Transfer Drain(Direction& direction);
    void Rest(Direction& direction);
    void Fail(Relayed& relayed);
    void EndIfDone(Relayed& relayed);
    void RunQueued();
    void ReleaseFinished();
    bool MayEnd();

    Poller poller_;
    std::mutex mutex_;  // guards the three below
    size_t sessions_ = 0;
    bool stopping_ = false;
    bool ended_ = false;
    // The loop thread's alone:
    std::vector<Pipe> sparePipes_;
    std::vector<std::pair<Relayed*, Direction*>> queue_;
    std::vector<Relayed*> finished_;  // deleted after the events of one wait were handled
};

bool RelayLoop::Adopt(std::unique_ptr<Relayed> relayed) {
    TCPSession& session = *relayed->session;
    if (!session.client.SetNonBlocking() || !session.server.SetNonBlocking()) return false;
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

void RelayLoop::Run() {
    Poller::Event events[kEventsPerWait];
    do {
        const int timeoutMs = !queue_.empty() ? 0 : sparePipes_.empty() ? -1 : kSparePipesIdleMs;
        const auto ready = poller_.Wait(events, kEventsPerWait, timeoutMs);
        if (!ready) {
            SleepMs(10);  // not expected: the poller is the loop's own
            continue;
        }
        if (*ready == 0 && timeoutMs > 0) sparePipes_.clear();
        for (size_t i = 0; i < *ready; ++i)
            if (events[i].tag) Handle(events[i]);
        RunQueued();
        ReleaseFinished();
    } while (!MayEnd());
}

void RelayLoop::Handle(const Poller::Event& event) {
    const SocketTag& tag = *static_cast<SocketTag*>(event.tag);
    Relayed& relayed = *tag.relayed;
    const int watching = relayed.watching.load(std::memory_order_acquire);
    if (relayed.finished) return;
    // An error (a reset) ends the session at once, also while the direction that reads this
    // socket waits for the other peer to take what it already has.
    if (watching == Relayed::Broken || event.error) return Fail(relayed);
    Direction& from = tag.client ? relayed.toServer : relayed.toClient;
    Direction& to = tag.client ? relayed.toClient : relayed.toServer;
    if (event.input || event.hungUp) Move(relayed, from);
    if ((event.output || event.hungUp) && to.pending > 0 && !relayed.finished) Move(relayed, to);
}

Transfer RelayLoop::Fill(Direction& d) {
    if (d.capture) {
        if (!d.buffer) d.buffer.reset(new (std::nothrow) char[kChunkBytes]);
        if (!d.buffer) return {Transfer::State::Failed, 0};
        const Transfer received = d.source->ReceiveNow(d.buffer.get(), kChunkBytes);
        if (received.moved() && received.bytes > 0)
            d.capture->Write(d.buffer.get(), received.bytes);
        d.sent = 0;
        return received;
    }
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
    return d.pipe->FillFrom(*d.source, kChunkBytes);
}

Transfer RelayLoop::Drain(Direction& d) {
    if (d.capture) {
        const Transfer sent = d.destination->SendNow(d.buffer.get() + d.sent, d.pending);
        if (sent.moved()) d.sent += sent.bytes;
        return sent;
    }
    return d.pipe->DrainTo(*d.destination, d.pending);
}

// Nothing waits in the direction: its pipe goes back to the loop, its buffer is freed, so an
// idle session holds neither.
void RelayLoop::Rest(Direction& d) {
    if (d.pending > 0) return;
    d.buffer.reset();
    if (d.pipe && sparePipes_.size() < kMostSparePipes) sparePipes_.push_back(std::move(*d.pipe));
    d.pipe.reset();
}

// Moves what is ready until a call answers "not ready", the source has closed in order (which
// is passed on), or the turn is spent.
void RelayLoop::Move(Relayed& relayed, Direction& d) {
    if (d.ended || d.queued) return;
    for (int chunk = 0; chunk < kChunksPerTurn; ++chunk) {
        if (d.pending > 0) {
            const Transfer sent = Drain(d);
            if (sent.failed()) return Fail(relayed);
            if (sent.notReady()) return;  // the destination's "writable" brings it back
            d.pending -= sent.bytes;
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
        const Transfer received = Fill(d);
        if (received.failed()) return Fail(relayed);
        if (received.notReady()) return Rest(d);
        if (received.bytes == 0) {
            d.sourceClosed = true;
            continue;
        }
        d.pfoBytes->fetch_add(static_cast<double>(received.bytes), std::memory_order_relaxed);
        *d.sessionBytes += static_cast<double>(received.bytes);
        d.pending = received.bytes;
    }
    d.queued = true;
    queue_.emplace_back(&relayed, &d);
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
    std::erase_if(queue_, [](const auto& entry) { return entry.first->finished; });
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

TCPRelays::TCPRelays(std::vector<std::shared_ptr<RelayLoop>> loops) : loops_(std::move(loops)) {}

std::shared_ptr<TCPRelays> TCPRelays::Start(const PFOPtr& pfo) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::shared_ptr<RelayLoop>> loops;
    for (unsigned i = 0; i < cores; ++i) {
        auto poller = Poller::Open();
        if (!poller) break;
        auto loop = std::make_shared<RelayLoop>(std::move(*poller));
        if (!StartCountedThread("TCPRelay", pfo->engine, pfo, [loop] { loop->Run(); })) break;
        loops.push_back(std::move(loop));
    }
    if (loops.empty()) return nullptr;
    return std::make_shared<TCPRelays>(std::move(loops));
}

bool TCPRelays::Adopt(const std::shared_ptr<TCPSession>& session) {
    auto relayed = std::make_unique<Relayed>(session);
    RelayLoop& loop = *loops_[next_.fetch_add(1, std::memory_order_relaxed) % loops_.size()];
    return loop.Adopt(std::move(relayed));
}

void TCPRelays::Stop() {
    for (auto& loop : loops_) loop->Stop();
}

}  // namespace qf

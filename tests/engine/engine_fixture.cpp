/*
 * Support for engine tests. RecordingSink collects the events the engine emits, together with the
 * emitting thread's name and id, under a mutex whose condition variable lets tests wait for
 * counts. TestServer and DatagramPeer are loopback peers, each served by its own threads, and both
 * stop those threads in their destructors. The free helpers connect, read, echo and generate data.
 * EngineTest points the engine at the sink, shortens its start/stop interval, and on destruction
 * disables every PFO and waits until the engine's thread count falls to one.
 */
#include "engine/engine_fixture.h"

#include <pthread.h>

#include <filesystem>

namespace qf::testing {

// The event is named before the lock is taken. The three vectors then grow together, so index i in
// each describes the same event. The 16-byte buffer holds a Linux thread name with its terminator.
void RecordingSink::Emit(ConnectionEvent event) {
    NameConnectionEvent(event, texts_);
    char thread[16] = {};
    pthread_getname_np(pthread_self(), thread, sizeof thread);
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    emitters_.emplace_back(thread);
    emitterIds_.push_back(std::this_thread::get_id());
    arrived_.notify_all();
}

// Returns a copy taken under the lock, so callers can iterate it while other threads keep
// emitting.
std::vector<ConnectionEvent> RecordingSink::Events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<ConnectionEvent> RecordingSink::EventsWithId(EventId id) const {
    std::vector<ConnectionEvent> found;
    // Filters a copy, so the lock is not held during the loop.
    for (auto& e : Events())
        if (e.id == id) found.push_back(e);
    return found;
}

std::set<std::string> RecordingSink::EmittingThreads(EventId id) const {
    std::lock_guard lock(mutex_);
    std::set<std::string> threads;
    for (size_t i = 0; i < events_.size(); ++i)
        if (events_[i].id == id) threads.insert(emitters_[i]);
    return threads;
}

// Counts distinct thread ids, which separates threads that share a name where EmittingThreads
// would merge them.
size_t RecordingSink::EmittingThreadCount(EventId id) const {
    std::lock_guard lock(mutex_);
    std::set<std::thread::id> threads;
    for (size_t i = 0; i < events_.size(); ++i)
        if (events_[i].id == id) threads.insert(emitterIds_[i]);
    return threads.size();
}

bool RecordingSink::WaitForCount(EventId id, size_t count, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    // The predicate counts events already recorded, so a wait that starts after the events arrived
    // returns true at once. It returns false only at the timeout.
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        size_t n = 0;
        for (auto& e : events_) n += e.id == id;
        return n >= count;
    });
}

TestServer::TestServer(std::function<void(Socket&)> handler, const SocketAddress& address)
    : handler_(std::move(handler)) {
    listener_ = std::move(*Socket::Open(address.family(), SocketType::Stream));
    EXPECT_TRUE(listener_.Bind(address));
    EXPECT_TRUE(listener_.Listen(128));
    // The port is read back after Bind, so an address with port 0 yields the port the system
    // chose.
    port_ = listener_.LocalAddress()->port();
    acceptor_ = std::thread([this] {
        for (;;) {
            SocketAddress peer;
            auto accepted = listener_.Accept(peer);
            // The acceptor's only exit is a failed Accept, which the destructor brings about by
            // shutting the listener down before joining.
            if (!accepted) return;
            std::lock_guard lock(mutex_);
            // Each connection gets its own worker running the handler. workers_ is guarded because
            // the destructor reads it.
            workers_.emplace_back([this, s = std::move(*accepted)]() mutable { handler_(s); });
        }
    });
}

// The order matters. Joining the acceptor first means no worker is added while they are being
// joined, and each join waits until its handler returns.
TestServer::~TestServer() {
    listener_.Shutdown();
    acceptor_.join();
    std::lock_guard lock(mutex_);
    for (auto& w : workers_) w.join();
}

DatagramPeer::DatagramPeer(Socket socket, Reply reply)
    : socket_(std::move(socket)), reply_(std::move(reply)) {
    const auto local = socket_.LocalAddress();
    // If the socket has no local address, the peer reports port 0 and IPv4.
    port_ = local ? local->port() : 0;
    family_ = local ? local->family() : AddressFamily::IPv4;
    thread_ = std::thread([this] { Run(); });
}

namespace {
Socket BoundDatagramSocket(AddressFamily family) {
    Socket s = std::move(*Socket::Open(family, SocketType::Datagram));
    EXPECT_TRUE(s.Bind(SocketAddress::Loopback(family)));
    return s;
}
}  // namespace

DatagramPeer::DatagramPeer(Reply reply, AddressFamily family)
    : DatagramPeer(BoundDatagramSocket(family), std::move(reply)) {}

DatagramPeer::~DatagramPeer() {
    // stopping_ is set before the shutdown, so a datagram received at that moment is dropped and
    // Run returns.
    stopping_ = true;
    socket_.Shutdown();
    thread_.join();
}

void DatagramPeer::Run() {
    std::vector<char> buffer(65536);
    for (;;) {
        SocketAddress from;
        const auto n = socket_.ReceiveFrom(buffer.data(), buffer.size(), from);
        if (!n || stopping_) return;
        const std::string payload(buffer.data(), *n);
        {
            // Recorded before it is answered: whoever has the answer finds it recorded.
            std::lock_guard lock(mutex_);
            received_.push_back({payload, from});
            arrived_.notify_all();
        }
        if (!reply_) continue;
        const std::string answer = reply_(payload);
        // An empty answer means no reply is sent.
        if (!answer.empty()) socket_.SendTo(answer.data(), answer.size(), from);
    }
}

void DatagramPeer::SendTo(uint16_t port, std::string_view payload) {
    SendTo(SocketAddress::Loopback(family_, port), payload);
}

void DatagramPeer::SendTo(const SocketAddress& to, std::string_view payload) {
    EXPECT_TRUE(socket_.SendTo(payload.data(), payload.size(), to));
}

std::vector<DatagramPeer::Datagram> DatagramPeer::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

bool DatagramPeer::WaitFor(size_t count, const std::function<bool(const Datagram&)>& match,
                           int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        size_t n = 0;
        // A null match counts every datagram received.
        for (const Datagram& d : received_) n += !match || match(d);
        return n >= count;
    });
}

void Echo(Socket& socket) {
    char buffer[65536];
    for (;;) {
        auto n = socket.Receive(buffer, sizeof buffer);
        // Returns on a receive error, on the peer closing (a zero-byte read), or on a failed send.
        if (!n || *n == 0 || !socket.SendAll(buffer, *n)) return;
    }
}

Socket ConnectTo(uint16_t port) {
    return ConnectTo(SocketAddress::Loopback(AddressFamily::IPv4, port));
}

Socket ConnectFrom(const SocketAddress& source, uint16_t port) {
    Socket socket = std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Stream));
    // The source is bound before connecting, so the server sees that address as its peer. The
    // connect waits at most 5000 ms.
    EXPECT_TRUE(socket.Bind(source));
    EXPECT_TRUE(socket.Connect(SocketAddress::Loopback(AddressFamily::IPv4, port), 5000, nullptr));
    return socket;
}

Socket ConnectTo(const SocketAddress& address) {
    Socket s = std::move(*Socket::Open(address.family(), SocketType::Stream));
    EXPECT_TRUE(s.Connect(address, 5000, nullptr)) << address.ToEndpointText();
    return s;
}

std::string ReadAll(Socket& socket) {
    std::string all;
    char buffer[65536];
    for (;;) {
        auto n = socket.Receive(buffer, sizeof buffer);
        // An error ends the read just like a close does, returning whatever arrived so far.
        if (!n || *n == 0) return all;
        all.append(buffer, *n);
    }
}

std::string RoundTrip(Socket& socket, const std::string& text) {
    if (!socket.SendAll(text.data(), text.size())) return {};
    std::string echoed;
    char buffer[256];
    // Stops once as many bytes as were sent have arrived, or on close or error, so the result may
    // be shorter than text.
    while (echoed.size() < text.size()) {
        auto n = socket.Receive(buffer, sizeof buffer);
        if (!n || *n == 0) break;
        echoed.append(buffer, *n);
    }
    return echoed;
}

uint16_t FreePort() {
    Socket s = std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Stream));
    EXPECT_TRUE(s.Bind(SocketAddress::Loopback(AddressFamily::IPv4)));
    // The socket closes on return, leaving the reported port unbound.
    return s.LocalAddress()->port();
}

std::string Pattern(size_t size, unsigned seed) {
    std::string data(size, '\0');
    // The seed is mixed by one multiply, then each byte is the top 8 bits of a linear congruential
    // state. The same size and seed always give the same bytes.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : data) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return data;
}

int OpenSocketCount() {
    int n = 0;
    for (auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // With an error code, an unreadable link gives an empty target instead of throwing, and is
        // not counted.
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.starts_with("socket:")) ++n;
    }
    return n;
}

EngineTest::EngineTest() {
    // As the program does at start: a spliced relay cannot ask its sends not to raise SIGPIPE.
    IgnoreBrokenPipes();
    engine.eventSink = &sink;
    // Kept short because TickUntil sleeps for this interval after every tick.
    engine.preferences.StartStopInterval = 20;
}

EngineTest::~EngineTest() { StopEverything(); }

void EngineTest::StopEverything() {
    // Each PFO is disabled and its worker waited for before StopPFO is called. The result of that
    // wait is not checked here.
    for (const PFOPtr& pfo : engine.pfos.Snapshot()) {
        pfo->Enabled = false;
        WaitUntil([&] { return !pfo->WorkerActive; });
        StopPFO(*pfo);
    }
    // Workers end a moment after their PFO has settled. A thread's last touch of the engine is
    // its release of CounterLock, so only a reader holding that lock may then destroy it.
    EXPECT_TRUE(WaitUntil([&] {
        std::lock_guard lock(engine.CounterLock);
        return engine.ThreadCount == 1;
    }));
}

// The protocol is left at its default. AddUDPPFO builds on this helper and switches the protocol
// to UDP.
PFOPtr EngineTest::AddTCPPFO(uint16_t localPort, uint16_t remotePort) {
    PFOPtr pfo = engine.pfos.CreateAndAppend(engine);
    pfo->config.LocalPort = localPort;
    pfo->config.RemoteHost = u"127.0.0.1";
    pfo->config.RemotePort = remotePort;
    return pfo;
}

PFOPtr EngineTest::AddUDPPFO(uint16_t localPort, uint16_t remotePort) {
    PFOPtr pfo = AddTCPPFO(localPort, remotePort);
    pfo->config.protocol = Protocol::UDP;
    return pfo;
}

bool EngineTest::WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const int64_t deadline = MonotonicMs() + timeoutMs;
    // The condition is tested before the deadline, so one that is already true returns at once
    // even with a zero timeout. After that it is polled every millisecond.
    while (!condition()) {
        if (MonotonicMs() > deadline) return false;
        SleepMs(1);
    }
    return true;
}

bool EngineTest::TickUntil(const PFO& pfo, PFOStatus status, int timeoutMs) {
    return WaitUntil(
        [&] {
            Tick();
            SleepMs(engine.preferences.StartStopInterval);
            // Success needs the wanted status and an idle worker at the same moment. Each poll
            // first ticks, then gives the engine one start/stop interval to act.
            return pfo.Status == status && !pfo.WorkerActive;
        },
        timeoutMs);
}

}  // namespace qf::testing

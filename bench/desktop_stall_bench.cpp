// How long the desktop window's event loop stalls while every one of 1,000 TCP PFOs carries a
// steady trickle. The real window (MainWindowView on the real controller and engine, on Qt's
// loop; offscreen unless QT_QPA_PLATFORM names another platform) forwards on loopback to a
// small epoll echo backend, and an epoll client sends a short message on each session in turn.
// A watcher thread posts a zero-time task to the loop every 50 ms: the delay until it runs is
// the stall. Meanwhile, once a second, a header click (sort) or a key press that moves the
// selection is timed until the window has been repainted.
//   desktop_stall_bench [PFOs] [seconds] [period of each session's message, ms]

#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "app/language_loader.h"
#include "engine/lifecycle.h"
#include "platform/socket.h"
#include "resources/text_resources.h"
#include "ui/qt/desktop_front_end.h"

namespace {

using namespace qf;
using Clock = std::chrono::steady_clock;

constexpr int kMessageBytes = 64;
constexpr auto kWatchPeriod = std::chrono::milliseconds(50);
constexpr int kActionPeriodMs = 1000;
constexpr int kWarmUpSeconds = 3;
constexpr int kStartTimeoutSeconds = 120;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
    double median, p99, max;
};

Figures Summary(std::vector<double> values) {
    if (values.empty()) return {0, 0, 0};
    std::sort(values.begin(), values.end());
    auto at = [&](double p) {
        return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
    };
    return {at(0.5), at(0.99), values.back()};
}

int ListeningSocket(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 4096) != 0) {
        perror("echo backend");
        std::exit(1);
    }
    return fd;
}

uint16_t PortOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Ports on loopback that were free a moment ago, all different.
std::vector<uint16_t> FreePorts(int count) {
    std::vector<int> held;
    std::vector<uint16_t> ports;
    for (int i = 0; i < count; ++i) {
        held.push_back(ListeningSocket(0));
        ports.push_back(PortOf(held.back()));
    }
    for (int fd : held) close(fd);
    return ports;
}

// Echoes every byte back on one epoll thread until `stop`.
class EchoBackend {
  public:
    EchoBackend() : listener_(ListeningSocket(0)), port(PortOf(listener_)) {
        thread_ = std::thread([this] { Run(); });
    }
    ~EchoBackend() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    const int listener_;
    const uint16_t port;

  private:
    void Run() {
        const int poll = epoll_create1(0);
        epoll_event listening{EPOLLIN, {.fd = listener_}};
        epoll_ctl(poll, EPOLL_CTL_ADD, listener_, &listening);
        std::vector<int> connections;
        epoll_event ready[256];
        char buffer[4096];
        while (!stop_) {
            const int count = epoll_wait(poll, ready, 256, 100);
            for (int i = 0; i < count; ++i) {
                const int fd = ready[i].data.fd;
                if (fd == listener_) {
                    for (int c; (c = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;) {
                        epoll_event event{EPOLLIN, {.fd = c}};
                        epoll_ctl(poll, EPOLL_CTL_ADD, c, &event);
                        connections.push_back(c);
                    }
                    continue;
                }
                const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
                if (got > 0)
                    send(fd, buffer, size_t(got), MSG_NOSIGNAL);  // a trickle never fills it
                else if (got == 0)
                    epoll_ctl(poll, EPOLL_CTL_DEL, fd, nullptr);
            }
        }
        for (int fd : connections) close(fd);
        close(poll);
    }

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// One session through each PFO; each sends a message every `period`, staggered, and reads
// the echo, for `duration` at most or until `stop`.
class TrickleClient {
  public:
    TrickleClient(const std::vector<uint16_t>& ports, std::chrono::milliseconds period,
                  std::chrono::seconds duration)
        : ports_(ports), period_(period), duration_(duration) {
        thread_ = std::thread([this] { Run(); });
    }
    ~TrickleClient() {
        stop_ = true;
        thread_.join();
    }
    std::atomic<int> connected{0};
    std::atomic<int64_t> sent{0}, echoed{0};

  private:
    void Run() {
        const int poll = epoll_create1(0);
        std::vector<int> sockets;
        for (uint16_t port : ports_) {
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                close(fd);
                continue;
            }
            epoll_event event{EPOLLIN, {.fd = fd}};
            epoll_ctl(poll, EPOLL_CTL_ADD, fd, &event);
            sockets.push_back(fd);
            ++connected;
        }
        const Clock::time_point start = Clock::now(), end = start + duration_;
        const auto stagger = period_ / std::max<size_t>(1, sockets.size());
        std::vector<Clock::time_point> due(sockets.size());
        for (size_t i = 0; i < sockets.size(); ++i) due[i] = start + stagger * i;
        const char message[kMessageBytes] = {'x'};
        char buffer[4096];
        epoll_event ready[256];
        while (!stop_ && Clock::now() < end) {
            const Clock::time_point now = Clock::now();
            for (size_t i = 0; i < sockets.size(); ++i)
                if (due[i] <= now) {
                    if (send(sockets[i], message, sizeof message, MSG_NOSIGNAL) > 0)
                        sent += kMessageBytes;
                    due[i] += period_;
                }
            const int count = epoll_wait(poll, ready, 256, 5);
            for (int i = 0; i < count; ++i) {
                const ssize_t got = recv(ready[i].data.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (got > 0) echoed += got;
            }
        }
        for (int fd : sockets) close(fd);
        close(poll);
    }

    const std::vector<uint16_t> ports_;
    const std::chrono::milliseconds period_;
    const std::chrono::seconds duration_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Processor time of the calling thread's process's main thread (the GUI thread), in ms.
double MainThreadCpuMs() {
    std::ifstream stat(fmt::format("/proc/self/task/{}/stat", getpid()));
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // Fields after the command name, which ends at the last ')'.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stol(field);
    return 1000.0 * double(ticks) / double(sysconf(_SC_CLK_TCK));
}

std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Times each window repaint, and tells `afterPaint` when one has ended.
class PaintClock : public QObject {
  public:
    explicit PaintClock(QWidget& window) : window_(window) { window.installEventFilter(this); }
    std::vector<double> paints;
    std::function<void(Clock::time_point)> afterPaint;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &window_ || event->type() != QEvent::UpdateRequest) return false;
        // Let the window paint now, so that the time after it is known.
        const Clock::time_point start = Clock::now();
        window_.removeEventFilter(this);
        QCoreApplication::sendEvent(&window_, event);
        window_.installEventFilter(this);
        const Clock::time_point end = Clock::now();
        paints.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        if (afterPaint) std::exchange(afterPaint, nullptr)(end);
        return true;
    }

  private:
    QWidget& window_;
};

// Runs Qt's own loop (no polling sleeps, unlike QTest::qWait) for `ms`, or until `done` holds
// (checked every 50 ms). False when it did not.
bool RunLoop(int ms, const std::function<bool()>& done = nullptr) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    QTimer check;
    if (done) {
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (done()) loop.quit();
        });
        check.start(50);
    }
    loop.exec();
    return !done || done();
}

}  // namespace

int main(int argc, char** argv) {
    const int pfoCount = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
    const auto period = std::chrono::milliseconds(argc > 3 ? std::atoi(argv[3]) : 200);
    if (pfoCount < 1 || seconds < 1 || period.count() < 1) {
        fmt::print(stderr, "usage: desktop_stall_bench [PFOs] [seconds] [message period ms]\n");
        return 2;
    }
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    IgnoreBrokenPipes();  // as the program does: spliced relays cannot ask not to raise it
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    TextCatalog texts;
    LanguageLoader(texts, TextResource, ProcessPathContext(u"/"), [](TextView, TextView) {
    }).LoadLanguageTables({});
    Settings settings;
    settings.Minimization.HasBeforeClosed = true;
    DesktopFrontEnd desktop(settings, texts);
    EngineState engine;
    engine.preferences.MaximumThreads = 10 * pfoCount + 1000;
    EchoBackend backend;
    const std::vector<uint16_t> ports = FreePorts(pfoCount);
    for (uint16_t port : ports) {
        PFOPtr pfo = engine.pfos.CreateAndAppend(engine);
        pfo->config.LocalIP = u"127.0.0.1";
        pfo->config.LocalPort = port;
        pfo->config.RemoteHost = u"127.0.0.1";
        pfo->config.RemotePort = backend.port;
        pfo->Enabled = true;
    }
    MainWindowController controller(desktop.Loop(), engine, texts, settings, desktop.Prompts(),
                                    [] {});
    controller.Open();
    DesktopHooks hooks;
    hooks.shutdown = [] {};
    hooks.forceExit = [] {};
    hooks.saveSettings = [] {};
    hooks.loadLanguage = [](int, const Text&) {};
    desktop.ShowMainWindow(controller, hooks);
    MainWindowView& window = *desktop.Window();
    QTableView& list = window.List();

    auto allStarted = [&] {
        const std::vector<PFOPtr> pfos = engine.pfos.Snapshot();
        return std::all_of(pfos.begin(), pfos.end(),
                           [](const PFOPtr& pfo) { return pfo->Status == PFOStatus::Started; });
    };
    const Clock::time_point startAt = Clock::now();
    if (!RunLoop(kStartTimeoutSeconds * 1000, allStarted)) {
        fmt::print(stderr, "not every PFO started within {} s\n", kStartTimeoutSeconds);
        return 1;
    }
    fmt::print("{} PFOs started in {:.1f} s; platform {}\n", pfoCount, MsSince(startAt) / 1000,
               QGuiApplication::platformName().toStdString());

    TrickleClient client(ports, period, std::chrono::seconds(seconds + kWarmUpSeconds + 5));
    RunLoop(kWarmUpSeconds * 1000);
    PaintClock paintClock(window);

    // The stall watcher: a task posted every 50 ms, its delay recorded on the loop thread.
    QObject receiver;
    std::vector<double> stalls;
    std::atomic<bool> watching{true};
    std::thread watcher([&] {
        for (Clock::time_point next = Clock::now(); watching; next += kWatchPeriod) {
            std::this_thread::sleep_until(next);
            const Clock::time_point posted = Clock::now();
            QMetaObject::invokeMethod(
                &receiver, [&, posted] { stalls.push_back(MsSince(posted)); },
                Qt::QueuedConnection);
        }
    });

    // Once a second: a click on the "Local port" header, or the selection moved one row down;
    // timed until the repaint after it has ended.
    std::vector<double> sortShown, selectShown;
    int action = 0;
    QTimer actions;
    QObject::connect(&actions, &QTimer::timeout, [&] {
        const Clock::time_point start = Clock::now();
        std::vector<double>* shown = nullptr;
        if (action++ % 2 == 0) {
            QHeaderView* header = list.horizontalHeader();
            const int x = header->sectionViewportPosition(kLocalPortColumn) +
                          header->sectionSize(kLocalPortColumn) / 2;
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(x, header->height() / 2));
            shown = &sortShown;
        } else {
            list.setFocus();
            QTest::keyClick(&list, Qt::Key_Down);
            shown = &selectShown;
        }
        // The repaint is queued behind the action.
        paintClock.afterPaint = [start, shown](Clock::time_point end) {
            shown->push_back(std::chrono::duration<double, std::milli>(end - start).count());
        };
    });
    actions.start(kActionPeriodMs);

    const double cpuStart = MainThreadCpuMs();
    const int64_t echoedStart = client.echoed;
    RunLoop(seconds * 1000);
    const double guiCpuMs = MainThreadCpuMs() - cpuStart;
    const int64_t echoed = client.echoed - echoedStart;
    actions.stop();
    watching = false;
    watcher.join();
    RunLoop(100);  // the last post runs

    const Figures stall = Summary(stalls), sort = Summary(sortShown), select = Summary(selectShown),
                  paint = Summary(paintClock.paints);
    fmt::print("{} sessions, each a {}-byte message every {} ms; {} s measured; load {}\n",
               client.connected.load(), kMessageBytes, period.count(), seconds, LoadAverage());
    fmt::print("  echoed {:.0f} bytes/s through the PFOs\n", double(echoed) / seconds);
    fmt::print(
        "  event-loop stall ({} posts every 50 ms): median {:.1f} ms, p99 {:.1f} ms, "
        "max {:.1f} ms\n",
        stalls.size(), stall.median, stall.p99, stall.max);
    fmt::print("  header click to repainted ({}): median {:.1f} ms, max {:.1f} ms\n",
               sortShown.size(), sort.median, sort.max);
    fmt::print("  selection move to repainted ({}): median {:.1f} ms, max {:.1f} ms\n",
               selectShown.size(), select.median, select.max);
    fmt::print("  window repaints: {} ({:.1f}/s), median {:.1f} ms, p99 {:.1f} ms, max {:.1f} ms\n",
               paintClock.paints.size(), double(paintClock.paints.size()) / seconds, paint.median,
               paint.p99, paint.max);
    fmt::print("  GUI thread processor time: {:.0f} % of one core\n",
               100 * guiCpuMs / (seconds * 1000.0));

    controller.StopTimers();
    for (AbortAll(engine); AnyPFORunning(engine); AbortAll(engine)) RunLoop(10);
    desktop.CloseMainWindow();
    return 0;
}

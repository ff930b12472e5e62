// The status feed "/PFOStatus/" with 1,000 PFOs, answered by the real pages, main window
// controller and window commands, the window on its own loop thread as in the program: the
// time per answer against the 500 ms poll period of the main page, the time the list lock is
// held, and the processor time of one poll. The forwarding threads (listeners, set-up, relays)
// take none of the locks the feed takes; what a poll costs them is the processor time it uses.

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <thread>
#include <vector>

#include "app/language_loader.h"
#include "app/web_window_commands.h"
#include "base/headless_event_loop.h"
#include "platform/clock.h"
#include "resources/text_resources.h"
#include "ui/user_prompts.h"
#include "web/admin_pages.h"

namespace {

using namespace qf;

constexpr int kPFOs = 1000;
constexpr int kPolls = 300;
constexpr double kPollPeriodMs = 500;

double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double ProcessCpuMs() { return 1000.0 * double(std::clock()) / CLOCKS_PER_SEC; }

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

}  // namespace

int main() {
    TextCatalog texts;
    LanguageLoader(texts, TextResource, ProcessPathContext(u"/"), [](TextView, TextView) {
    }).LoadLanguageTables({});
    EngineState engine;
    Settings settings;
    HeadlessPrompts prompts([](TextView, TextView) {});
    HeadlessEventLoop loop;
    MainWindowController window(loop, engine, texts, settings, prompts, [] {});
    WebWindowCommands commands(loop, window);
    ServerStatus server;
    AdminPages pages({engine, texts, commands, settings, ProcessPathContext(u"/"), server});
    for (int i = 0; i < kPFOs; ++i) {
        PFOPtr pfo = engine.pfos.CreateAndAppend(engine);
        pfo->config.LocalPort = uint16_t(10000 + i);
        pfo->Enabled = i % 2 == 0;
        pfo->SessionCount = i % 7;
        pfo->TotalSessions = i;
    }
    std::thread windowThread([&] { loop.Run(); });
    loop.Send([&] { window.FillList(); });

    WebRequest request;
    request.path = u"/PFOStatus/";
    request.method = u"GET";
    request.hostHeader = u"127.0.0.1:8060";
    std::vector<double> answers, lockHolds;
    size_t bytes = 0;
    const double cpuStart = ProcessCpuMs();
    for (int i = 0; i < kPolls; ++i) {
        const double start = NowMs();
        WebResponse response;
        pages.Handle(request, response);
        bytes = TextToUtf8(response.body).size();  // the server sends UTF-8
        answers.push_back(NowMs() - start);
    }
    const double cpuPerPoll = (ProcessCpuMs() - cpuStart) / kPolls;
    // What the feed holds PFOListLock for: the copy of the list.
    for (int i = 0; i < kPolls; ++i) {
        const double start = NowMs();
        const std::vector<PFOPtr> copy = engine.pfos.Snapshot();
        lockHolds.push_back(NowMs() - start);
    }
    loop.Quit();
    windowThread.join();

    const double median = Percentile(answers, 0.5);
    fmt::print("/PFOStatus/ with {} PFOs ({} bytes), {} answers\n", kPFOs, bytes, kPolls);
    fmt::print(
        "  per answer: median {:.2f} ms, p99 {:.2f} ms, max {:.2f} ms ({:.4f} of the {:.0f} "
        "ms poll period)\n",
        median, Percentile(answers, 0.99), Percentile(answers, 1.0), median / kPollPeriodMs,
        kPollPeriodMs);
    fmt::print(
        "  processor time per poll: {:.2f} ms; one browser polling every {:.0f} ms takes "
        "{:.2f} % of one core from the forwarding threads\n",
        cpuPerPoll, kPollPeriodMs, 100 * cpuPerPoll / kPollPeriodMs);
    fmt::print("  PFOListLock held per poll (the list copy): median {:.4f} ms, max {:.4f} ms\n",
               Percentile(lockHolds, 0.5), Percentile(lockHolds, 1.0));
    return 0;
}

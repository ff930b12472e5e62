#pragma once
// The executable under test: its settings written from a plan of PFOs, edits applied by
// rewriting the file and sending SIGHUP, its process figures from /proc, and its
// connection-event log read back.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/text_catalog.h"
#include "support/child_process.h"

namespace soak {

struct PFOPlan {
    bool udp = false;
    uint16_t localPort = 0;
    uint16_t remotePort = 0;
    bool enabled = true;
    int udpTimeoutMs = 4000;
    std::string dynamicFilterPath;  // empty: no dynamic filter
};

struct ProcessFigures {
    int sockets = 0;
    int pipes = 0;
    int otherDescriptors = 0;
    int threads = 0;
    int64_t residentKiB = 0;
};

// One entry of the connection log about a client: "Session accepted", "Session ended" or
// another event (a rejection), whose text is kept.
struct SessionEntry {
    std::string event;
    bool accepted = false;
    bool ended = false;
    std::string protocol;
    uint16_t localPort = 0;
    std::string client;
    uint16_t clientPort = 0;
    int64_t clientData = -1;  // ended entries only
    int64_t serverData = -1;
};

class ProgramUnderTest {
  public:
    ProgramUnderTest(std::string executable, std::filesystem::path folder);
    ~ProgramUnderTest();

    void Write(const std::vector<PFOPlan>& pfos);
    bool Start();
    // Rewrites the settings and signals a reload, again if a save of the program's own came
    // between; true once the program reports a changed PFO.
    bool Reload(const std::vector<PFOPlan>& pfos);
    ProcessFigures Figures() const;
    // What each open descriptor is, to tell what was left open.
    std::string DescriptorTargets() const;
    // SIGTERM; true when it ended with 0 within `timeoutMs`.
    bool Stop(int timeoutMs);
    std::string Output() const;
    std::vector<SessionEntry> SessionEntries() const;

  private:
    size_t ReloadLines(size_t* changedLines) const;

    std::string executable_;
    std::filesystem::path folder_;
    qf::TextCatalog texts_;
    std::unique_ptr<qf::testing::ChildProcess> child_;
};

}  // namespace soak

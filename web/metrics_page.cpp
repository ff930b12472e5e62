/*
 * Writes the PFOs' state and traffic in the Prometheus text format. MetricsPage takes one snapshot
 * of the PFO list and builds each PFO's label set once, under that PFO's config lock. Then, on the
 * window's thread, it writes each metric family as a HELP and TYPE header followed by one sample
 * per PFO, all using the same labels. State is written one-hot, with every PFO getting one sample
 * per entry of kStates. If the window thread does not run the build, the answer is 503.
 */
#include "web/metrics_page.h"

#include <fmt/format.h>

#include "display/traffic_sampler.h"
#include "web/pfo_id.h"

namespace qf {
namespace {

// Name, type and help go into the family's "# HELP" and "# TYPE" lines, and the name starts each
// of its samples.
struct Metric {
    std::string_view name;
    std::string_view type;
    std::string_view help;
};

constexpr Metric kEnabled{"ferrox_pfo_enabled", "gauge",
                          "1 while the PFO is switched on (it is started, or being started)."};
constexpr Metric kState{"ferrox_pfo_state", "gauge", "1 for the state the PFO is in."};
constexpr Metric kSessions{"ferrox_pfo_sessions", "gauge", "Sessions open now."};
constexpr Metric kSessionsTotal{"ferrox_pfo_sessions_total", "counter",
                                "Sessions accepted since the start or the last statistics reset."};
constexpr Metric kClientBytes{"ferrox_pfo_client_bytes_total", "counter",
                              "Bytes received from clients."};
constexpr Metric kServerBytes{"ferrox_pfo_server_bytes_total", "counter",
                              "Bytes received from remote hosts."};
constexpr Metric kClientRate{"ferrox_pfo_client_bytes_per_second", "gauge",
                             "Current data rate from clients."};
constexpr Metric kServerRate{"ferrox_pfo_server_bytes_per_second", "gauge",
                             "Current data rate from remote hosts."};
constexpr Metric kThreads{"ferrox_threads", "gauge", "Threads of the forwarding engine."};

// The order of this table is the order in which each PFO's state samples are written.
constexpr struct {
    PFOStatus status;
    std::string_view name;
} kStates[] = {
    {PFOStatus::Idle, "idle"},
    {PFOStatus::Starting, "starting"},
    {PFOStatus::ErrorStarting, "error_starting"},
    {PFOStatus::Started, "started"},
    {PFOStatus::Stopped, "stopped"},
    {PFOStatus::ErrorStopping, "error_stopping"},
    {PFOStatus::Stopping, "stopping"},
};

// A label value: backslash, double quote and line feed escaped.
std::string LabelValue(TextView text) {
    std::string out;
    // The text is converted to UTF-8 first and then escaped byte by byte. Bytes of multi-byte
    // sequences are all 0x80 or above, so they pass unchanged. For example, a"b\c becomes a\"b\\c.
    for (const char c : TextToUtf8(text)) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string Labels(const PFO& pfo) {
    // The labels are read under ConfigLock, so one PFO's labels come from a single version of its
    // config.
    std::lock_guard lock(pfo.ConfigLock);
    const PFOConfig& config = pfo.config;
    // The id is written as the pages write it, for example "0000002A", and the protocol in lower
    // case. The ports are quoted like every other label value, and the two addresses are escaped.
    return fmt::format(
        "pfo=\"{}\",protocol=\"{}\",local_address=\"{}\",local_port=\"{}\",remote_host=\"{}\","
        "remote_port=\"{}\"",
        TextToUtf8(FormatPFOID(pfo.ID)), config.protocol == Protocol::TCP ? "tcp" : "udp",
        LabelValue(config.LocalIP), config.LocalPort, LabelValue(config.RemoteHost),
        config.RemotePort);
}

void Header(std::string& out, const Metric& metric) {
    // For kSessions this writes "# HELP ferrox_pfo_sessions Sessions open now." followed by "#
    // TYPE ferrox_pfo_sessions gauge".
    out += fmt::format("# HELP {} {}\n# TYPE {} {}\n", metric.name, metric.help, metric.name,
                       metric.type);
}

// One metric for every PFO, its labels first.
template <class Value>
void PerPFO(std::string& out, const Metric& metric, const std::vector<std::string>& labels,
            const std::vector<PFOPtr>& pfos, Value value) {
    Header(out, metric);
    // labels[i] must belong to pfos[i]; MetricsPage builds both from the same snapshot in the same
    // order. "{{" and "}}" write literal braces, as in name{labels} value.
    for (size_t i = 0; i < pfos.size(); ++i)
        out += fmt::format("{}{{{}}} {}\n", metric.name, labels[i], value(*pfos[i]));
}

}  // namespace

// Built on the window's thread, the owner of the data rates.
void MetricsPage(const AdminContext& context, const WebRequest&, WebResponse& response) {
    // version=0.0.4 names the Prometheus text exposition format.
    response.contentType = u"text/plain; version=0.0.4; charset=utf-8";
    // One snapshot serves both the labels and every family, so the samples of each family line up
    // by PFO.
    const std::vector<PFOPtr> pfos = context.engine.pfos.Snapshot();
    std::vector<std::string> labels;
    // The labels are built before the window thread is entered, so the config locks are not taken
    // on that thread.
    for (const PFOPtr& pfo : pfos) labels.push_back(Labels(*pfo));
    std::string out;
    // OnWindowThread reports whether the lambda ran. The lambda writes into out by reference.
    const bool built = context.window.OnWindowThread([&] {
        PerPFO(out, kEnabled, labels, pfos, [](const PFO& p) { return int(p.Enabled.load()); });
        Header(out, kState);
        // For a PFO in Started, this writes state="started" with 1 and the six other states with
        // 0.
        for (size_t i = 0; i < pfos.size(); ++i)
            for (const auto& state : kStates)
                out += fmt::format("{}{{{},state=\"{}\"}} {}\n", kState.name, labels[i], state.name,
                                   int(pfos[i]->Status == state.status));
        PerPFO(out, kSessions, labels, pfos, [](const PFO& p) { return p.SessionCount.load(); });
        PerPFO(out, kSessionsTotal, labels, pfos,
               [](const PFO& p) { return p.TotalSessions.load(); });
        PerPFO(out, kClientBytes, labels, pfos, [](const PFO& p) { return p.ClientBytes.load(); });
        PerPFO(out, kServerBytes, labels, pfos, [](const PFO& p) { return p.ServerBytes.load(); });
        PerPFO(out, kClientRate, labels, pfos,
               [](const PFO& p) { return ShownTrafficRates(p).client; });
        PerPFO(out, kServerRate, labels, pfos,
               [](const PFO& p) { return ShownTrafficRates(p).server; });
        Header(out, kThreads);
        // The thread count has no labels: one line such as "ferrox_threads 12".
        out += fmt::format("{} {}\n", kThreads.name, context.engine.ThreadCount.load());
    });
    if (!built) {
        // The status is set and the body is left unset.
        response.status = u"503 Service Unavailable";
        return;
    }
    response.body = Utf8ToText(out);
}

}  // namespace qf

/*
 * Builds a session event from the PFO's listener settings and the site's addresses, and hands it
 * to the installed sink.
 */
#include "engine/connection_event.h"

#include "engine/engine_state.h"

namespace qf {

void EmitConnectionEvent(EventId id, const PFO& pfo, const EventSite& site) {
    ConnectionEventSink* sink = pfo.engine.eventSink.load();
    // Checked before the record is built, so events cost nothing while nobody listens.
    if (!sink || !sink->Wanted()) return;
    // Ports are copied out of the addresses, and the text stays empty for the logging layer to
    // fill.
    ConnectionEvent event{
        .id = id,
        .when = std::chrono::system_clock::now(),
        .localAddress = pfo.LocalAddress,
        .localPort = pfo.config.LocalPort,
        .localSpec = pfo.config.LocalIP,
        .remoteHost = site.remoteHost,
        .bounce = pfo.config.Bounce,
        .remotePort = site.remotePort,
        .clientAddress = site.client,
        .clientPort = site.client.port(),
        .olAddress = site.outboundLocal,
        .olPort = site.outboundLocal.port(),
        .protocol = pfo.config.protocol == Protocol::TCP ? u"TCP" : u"UDP",
        .clientData = site.clientData,
        .serverData = site.serverData,
    };
    sink->Emit(std::move(event));
}

}  // namespace qf

/*
 * Turns connection events and other entries into formatted log text and offers that text to the
 * subscribers. Emit drops bad-IP rejections when the options ask for it, names the event from the
 * catalog, and passes its values to Offer. Offer does nothing unless there is a subscriber and the
 * program is not exiting. It then formats the date and the entry and queues the entry within the
 * backlog limits. The options are replaced whole under a lock and read as a shared snapshot.
 */
#include "logging/connection_log.h"

#include <algorithm>

#include "config/display_formats.h"
#include "net/address.h"
#include "platform/local_time.h"

namespace qf {
namespace {

// Catalog ids whose longest text sets the event column width, so that entries line up.
constexpr int kLongestRejectionIds[] = {133, 142};

// The order of the values must match the fields of LogEntryValues, which are set by position.
LogEntryValues ValuesOf(const ConnectionEvent& e) {
    return {e.text,
            FormatAddress(e.localAddress),
            e.localPort,
            e.localSpec,
            e.remoteHost,
            e.remotePort,
            FormatAddress(e.clientAddress),
            e.clientPort,
            FormatAddress(e.olAddress),
            e.olPort,
            e.protocol,
            e.clientData,
            e.serverData};
}

}  // namespace

void NameConnectionEvent(ConnectionEvent& event, const TextCatalog& texts) {
    event.text = texts.Program(static_cast<int>(event.id));
    if (event.bounce) event.remoteHost = texts.Program(ProgramText::ClientAsRemoteHost);
}

LogOptions DefaultLogOptions(const TextCatalog& texts) {
    LogOptions options;
    options.entryTemplate = texts.Program(ProgramText::LogEntryTemplate);
    options.dateTemplate = texts.General(GeneralText::DateTemplate);
    return options;
}

ConnectionLog::ConnectionLog(const TextCatalog& texts)
    : texts_(texts), options_(std::make_shared<LogOptions>(DefaultLogOptions(texts))) {}

void ConnectionLog::SetOptions(LogOptions options) {
    auto shared = std::make_shared<const LogOptions>(std::move(options));
    std::lock_guard lock(optionsLock_);
    options_ = std::move(shared);
}

std::shared_ptr<const LogOptions> ConnectionLog::Options() const {
    std::lock_guard lock(optionsLock_);
    return options_;
}

void ConnectionLog::Emit(ConnectionEvent event) {
    // The filter runs before the event is named, so dropped events cost no catalog lookup.
    if (event.id == EventId::RejectedBadIP && Options()->noLogBadIP) return;
    NameConnectionEvent(event, texts_);
    Offer(ValuesOf(event), event.when);
}

void ConnectionLog::Offer(const LogEntryValues& values,
                          std::chrono::system_clock::time_point when) {
    // Checked first, so nothing is formatted when no subscriber would receive it.
    if (!Wanted()) return;
    const auto options = Options();
    size_t eventWidth = 0;
    // For example, texts of 30 and 42 units give a width of 42.
    for (int id : kLongestRejectionIds)
        eventWidth = std::max(eventWidth, texts_.Program(id).size());
    // The event's own time is used, not the time of formatting.
    const Text date = FormatDateTime(options->dateTemplate, ToLocalDateTime(when));
    subscribers_.Offer(std::make_shared<const Text>(
                           FormatLogEntry(options->entryTemplate, date, values, eventWidth)),
                       options->maxBacklog, options->maxBacklogBytes);
}

}  // namespace qf

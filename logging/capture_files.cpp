/*
 * Names capture files from the user's template and has the writer open them. Open copies the
 * current options under the lock, formats one date, and then makes either one combined file for
 * both directions or separate client and server files. An existing client file is reused in either
 * case. OpenOne fills the name values from the PFO and the request, builds the folder and name,
 * and hands the writer two callbacks: one that opens the sink later, and one that reports a failed
 * opening as an event. SetOptions replaces the options whole, so an Open that is already running
 * keeps one consistent set.
 */
#include "logging/capture_files.h"

#include "base/text_tools.h"
#include "config/display_formats.h"
#include "engine/connection_event.h"
#include "engine/engine_state.h"
#include "net/address.h"
#include "platform/append_file.h"

namespace qf {
namespace {

// Holds the place of each "%%" while the parameters are replaced, and then becomes a single "%".
constexpr TextView kPercentMark = u"\uFDD0";

// Turns "/" and NUL in an inserted value into "_", so a value can neither add a folder nor cut the
// name short; "a/b" becomes "a_b".
Text Inserted(Text value) {
    for (char16_t& c : value)
        if (c == u'/' || c == u'\0') c = u'_';
    return value;
}

Text Number(uint16_t value) { return AsciiText(std::to_string(value)); }

class DiskSink : public CaptureSink {
  public:
    explicit DiskSink(AppendFile file) : file_(std::move(file)) {}
    void Write(std::string_view bytes) override { file_.Write(bytes); }

  private:
    AppendFile file_;
};

}  // namespace

CaptureOptions DefaultCaptureOptions(const TextCatalog& texts) {
    return {{},
            texts.Program(ProgramText::CaptureFileNameTemplate),
            texts.General(GeneralText::DateTemplate)};
}

Text ExpandDataLogFileName(TextView fileTemplate, TextView dateText, const CaptureNameValues& v) {
    Text name(fileTemplate);
    Text date(dateText);
    // The date's colons become dots here, so that "12:30" comes out as "12.30" rather than "12#30"
    // from the final colon rule.
    ReplaceAll(date, u":", u".");
    ReplaceAll(name, u"%%", kPercentMark);
    // The template's own slashes are flattened as well, so the name always stays inside the
    // capture folder.
    ReplaceAll(name, u"\\", u"_");
    ReplaceAll(name, u"/", u"_");
    const std::pair<TextView, Text> parameters[] = {
        {u"#DAT", date},
        {u"#LIP", v.localAddress},
        {u"#LPort", Number(v.localPort)},
        {u"#LHost", v.localSpec},
        {u"#RHost", v.remoteHost},
        {u"#RPort", Number(v.remotePort)},
        {u"#CIP", v.clientAddress},
        {u"#CPort", Number(v.clientPort)},
        {u"#OLIP", v.outboundLocalAddress},
        {u"#OLPort", Number(v.outboundLocalPort)},
        {u"#P", v.protocol},
        {u"#SOD", v.sourceOfData},
    };
    for (const auto& [parameter, value] : parameters) ReplaceAll(name, parameter, Inserted(value));
    ReplaceAll(name, kPercentMark, u"%");
    // This runs last, so it also reaches inserted values; a client address of "::1" appears in the
    // name as "##1".
    ReplaceAll(name, u":", u"#");
    return name;
}

std::unique_ptr<CaptureSink> OpenCaptureFileOnDisk(const std::string& path) {
    auto file = AppendFile::Open(path);
    if (!file) return nullptr;
    return std::make_unique<DiskSink>(std::move(*file));
}

CaptureFileOpener::CaptureFileOpener(const TextCatalog& texts, PathContext paths,
                                     CaptureSinkFactory sinks, size_t boundBytes)
    : texts_(texts),
      paths_(std::move(paths)),
      sinks_(std::move(sinks)),
      writer_(CaptureWriter::kDefaultThreads, boundBytes),
      options_(std::make_shared<const CaptureOptions>(DefaultCaptureOptions(texts))) {}

// The new set is built before the lock is taken, so the lock covers only the pointer swap.
void CaptureFileOpener::SetOptions(CaptureOptions options) {
    auto shared = std::make_shared<const CaptureOptions>(std::move(options));
    std::lock_guard lock(optionsLock_);
    options_ = std::move(shared);
}

CaptureFiles CaptureFileOpener::Open(const CaptureRequest& request) {
    std::shared_ptr<const CaptureOptions> options;
    {
        std::lock_guard lock(optionsLock_);
        // The copied pointer keeps this set alive and unchanged for the whole call, even if
        // SetOptions runs meanwhile.
        options = options_;
    }
    // One moment for all names, so that a session's files differ only in their source word.
    const Text date = FormatDateTime(options->dateTemplate);
    auto open = [&](TextView sourceOfData) {
        return OpenOne(request, *options, date, sourceOfData);
    };
    // With combined data, both returned slots hold the same file.
    if (request.pfo.engine.preferences.DataLogCombineData) {
        CaptureFilePtr combined =
            request.existingClientFile ? request.existingClientFile : open(u"Combined");
        return {combined, combined};
    }
    // Only the client file can be reused; a new server file is opened on each call.
    CaptureFilePtr client =
        request.existingClientFile ? request.existingClientFile : open(u"Client");
    return {client, open(u"Server")};
}

CaptureFilePtr CaptureFileOpener::OpenOne(const CaptureRequest& request,
                                          const CaptureOptions& options, TextView date,
                                          TextView sourceOfData) {
    const PFO& pfo = request.pfo;
    const CaptureNameValues values{
        FormatAddress(pfo.LocalAddress),
        pfo.config.LocalPort,
        pfo.config.LocalIP,
        pfo.config.Bounce ? texts_.Program(ProgramText::ClientAsRemoteHost) : request.remoteHost,
        request.remotePort,
        FormatAddress(request.client),
        request.client.port(),
        FormatAddress(request.outboundLocal),
        request.outboundLocal.port(),
        pfo.config.protocol == Protocol::TCP ? u"TCP" : u"UDP",
        Text(sourceOfData),
    };
    // Trailing separators are trimmed first, so "logs/" joined with "/" does not give a doubled
    // slash.
    const Text folder =
        ExpandPortablePath(TrimTrailingCharacters(options.folderPath, u"\\/"), paths_);
    const Text name = ExpandDataLogFileName(options.fileTemplate, date, values);
    // The sink is opened later on a writer thread, not on the calling thread.
    auto open = [this, path = TextToUtf8(folder + u"/" + name)] { return sinks_(path); };
    // The failure callback holds the PFO and copies the addresses now, because it may run on a
    // writer thread after this request is gone.
    auto failed = [pfo = pfo.shared_from_this(), client = request.client,
                   outboundLocal = request.outboundLocal, remoteHost = pfo.config.RemoteHost,
                   remotePort = pfo.config.RemotePort] {
        EmitConnectionEvent(EventId::CaptureFileFailed, *pfo,
                            {client, outboundLocal, remoteHost, remotePort});
    };
    return writer_.NewFile(std::move(open), std::move(failed));
}

}  // namespace qf

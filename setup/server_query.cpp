/*
 * Runs the version check and the feedback request against the maker's server with HTTP GET.
 * ServerQuery reads the answer's status code and its StatusText span, records the message, public
 * address and any updates in the shared ServerStatus, and names the box to show. Shown blanks that
 * box for silent queries. SendFeedback percent-encodes the comment into the request path and
 * passes back the server's StatusText.
 */
#include "setup/server_query.h"

#include "base/string_ids.h"
#include "base/text_tools.h"
#include "platform/process.h"
#include "setup/http_client.h"
#include "setup/server_answer.h"

namespace qf {
namespace {

// A silent query keeps its title and text but shows no box.
ServerQueryOutcome Shown(bool silent, ServerBox box, Text title, Text text) {
    return {silent ? ServerBox::None : box, std::move(title), std::move(text)};
}

}  // namespace

Text VersionCheckUserAgent() {
    return Text(kProductToken) + u" (X11; Linux " + Utf8ToText(MachineHardwareName()) + u")";
}

ServerQueryOutcome ServerQuery(const ServerQueryRequest& request, const TextCatalog& texts,
                               ServerStatus& status) {
    // Cleared first, so a failed check never leaves an earlier "updates available" standing.
    status.UpdatesAvailable = false;
    HttpGetRequest get;
    get.host = request.server.Host;
    get.port = request.server.Port;
    get.path = Text(kVersionCheckPath);
    get.userAgent = request.userAgent;
    get.language = request.language;
    get.followRedirects = true;
    get.timeoutMs = request.timeoutMs;
    const Text answer = HttpGetText(get);
    const Text answerStatus = AnswerStatus(answer);
    const Text errorTitle = texts.General(GeneralText::ErrorOccurred);

    // A 404 gets its own message; any other status except 200 shows the generic error followed by
    // the whole answer.
    if (answerStatus == u"404") {
        Text text = texts.General(GeneralText::VersionCheckerNotFound);
        status.SetLastMessage({errorTitle, text});
        return Shown(request.silent, ServerBox::Okay, errorTitle, text);
    }
    if (answerStatus != u"200") {
        Text text = texts.General(GeneralText::VersionCheckError) + u"\r\n\r\n" + answer;
        status.SetLastMessage({errorTitle, text});
        return Shown(request.silent, ServerBox::Okay, errorTitle, text);
    }

    // Recorded on every 200 answer, even one whose status text is not understood; a missing span
    // gives an empty address.
    status.SetPublicAddress(ExtractSpanText(answer, u"ClientIP"));
    const Text statusText = ExtractSpanText(answer, u"StatusText");
    // The no-updates marker is tested first, so a text holding both markers counts as no updates.
    if (statusText.find(kNoUpdatesMarker) != Text::npos) {
        Text title = texts.General(GeneralText::NoUpdatesAvailable);
        status.SetLastMessage({title, statusText});
        return Shown(request.silent, ServerBox::Okay, title,
                     StatusTextForDisplay(statusText, kNoUpdatesMarker));
    }
    if (statusText.find(kUpdatesMarker) != Text::npos) {
        // The public-address query records the text with no title and shows nothing.
        if (!request.offerUpdatesPage) {
            status.SetLastMessage({{}, statusText});
            return {};
        }
        Text title = texts.General(GeneralText::UpdatesAvailable);
        status.SetLastMessage({title, statusText});
        Text shown = StatusTextForDisplay(statusText, kUpdatesMarker);
        status.AnnounceUpdates({title, shown});
        // Even a silent check asks: this is what it runs for.
        return {ServerBox::UpdatesQuestion, title, std::move(shown)};
    }
    // A 200 answer with neither marker, including one without a StatusText span, shows the status
    // text unstripped.
    Text title = texts.General(GeneralText::ResponseNotUnderstood);
    status.SetLastMessage({title, statusText});
    return Shown(request.silent, ServerBox::Okay, title, statusText);
}

FeedbackOutcome SendFeedback(const MakerServerSettings& server, TextView comment, TextView language,
                             const TextCatalog& texts, int timeoutMs) {
    HttpGetRequest get;
    get.host = server.Host;
    get.port = server.Port;
    // Only the first kCommentReadLimit characters are encoded, and each UTF-8 byte of them takes
    // up to three characters of the path.
    get.path = Text(kFeedbackPathPrefix) + PercentEncodeUtf8(comment.substr(0, kCommentReadLimit));
    get.userAgent = Text(kProductToken);
    get.language = Text(language);
    get.followRedirects = true;
    get.timeoutMs = timeoutMs;
    const Text answer = HttpGetText(get);
    // Any status except 200 counts as a connection error and shows the whole answer.
    if (AnswerStatus(answer) != u"200")
        return {false, texts.General(GeneralText::ErrorOccurred),
                texts.General(GeneralText::ServerConnectError) + u"\r\n\r\n" + answer};
    return {true, texts.General(GeneralText::ServerResponse),
            ExtractSpanText(answer, u"StatusText")};
}

}  // namespace qf

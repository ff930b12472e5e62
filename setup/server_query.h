#pragma once
// The version check against the maker's server, which also tells this machine's public
// address, and the feedback that is sent to it. The query decides; the caller shows the box
// it names on the window's thread (a worker never touches a window).
//
// Threads: any; each call blocks until the server answered or the time limit passed.

#include "base/text_catalog.h"
#include "config/settings.h"
#include "display/server_status.h"

namespace qf {

inline constexpr TextView kVersionCheckPath = u"/VersionCheck/";
inline constexpr TextView kFeedbackPathPrefix = u"/Feedback/?Comment=";
inline constexpr TextView kProductToken = u"Quillmark-Ferrox/2.0.2";
inline constexpr size_t kCommentReadLimit = 2047;

// The product token and the system: "Quillmark-Ferrox/2.0.2 (X11; Linux x86_64)".
Text VersionCheckUserAgent();

struct ServerQueryRequest {
    MakerServerSettings server;
    Text userAgent;
    Text language;  // two-letter code
    bool silent = false;
    bool offerUpdatesPage = true;  // the public-address query offers none
    int timeoutMs = 20000;
};

enum class ServerBox {
    None,
    Okay,             // one "Okay" button
    UpdatesQuestion,  // "Okay" or "Visit the updates page"
};

struct ServerQueryOutcome {
    ServerBox box = ServerBox::None;
    Text title;
    Text text;
};

// Asks the server at `kVersionCheckPath`, records what it said in `status` and answers which
// box to show; a silent query shows only the updates question.
ServerQueryOutcome ServerQuery(const ServerQueryRequest& request, const TextCatalog& texts,
                               ServerStatus& status);

struct FeedbackOutcome {
    bool accepted = false;  // the server answered 200: the form closes
    Text title;
    Text text;  // the server's status text, or the connection error with the answer
};

// Sends `comment` (its first kCommentReadLimit characters) to the server.
FeedbackOutcome SendFeedback(const MakerServerSettings& server, TextView comment, TextView language,
                             const TextCatalog& texts, int timeoutMs = 20000);

}  // namespace qf

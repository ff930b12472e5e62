// The administration pages on request values, without sockets: the real route table, main
// window controller and window commands, the window on a thread of its own.

#include "web/admin_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <thread>

#include "app/web_window_commands.h"
#include "base/headless_event_loop.h"
#include "logging/english.h"
#include "platform/clock.h"
#include "web/codecs.h"
#include "web/html.h"
#include "web/pfo_id.h"

namespace qf {
namespace {

// Drives AdminPages with hand-built WebRequest values and checks the WebResponse status, headers
// and body, together with the engine state and window controller the requests reach. The fixture
// runs a real MainWindowController on a HeadlessEventLoop on its own thread, and WebWindowCommands
// hands the pages' changes to that loop, so test code that touches the window goes through
// loop_.Send. Changes applied by a worker are awaited by polling with a deadline before anything
// is checked. Get and Post fill in the host and origin as the admin page itself would send them,
// and each test varies only the method, origin, referer, path or form fields it is about.
constexpr TextView kHost = u"127.0.0.1:8060";
// The origin a browser sends for forms served from kHost; Post uses it by default, so a POST is
// accepted unless a test replaces it.
constexpr TextView kOwnOrigin = u"http://127.0.0.1:8060";

// Web requests must never wait on a desktop box.
class NoPrompts : public UserPrompts {
  public:
    // Each prompt fails the current test instead of blocking, and still returns, so the request
    // can finish and its failure is reported alongside the others.
    void ShowMessage(TextView, TextView text, MessageIcon) override { ADD_FAILURE() << "box"; }
    bool AskYesNo(TextView, TextView) override {
        ADD_FAILURE() << "question";
        return false;
    }
    // Returns closeKey so the caller gets a definite answer after the failure has been recorded.
    Text AskKeyed(TextView, TextView, TextView, TextView, TextView closeKey) override {
        ADD_FAILURE() << "question";
        return Text(closeKey);
    }
};

class AdminPagesTest : public ::testing::Test {
  protected:
    // Texts are loaded before the loop thread starts. The loop then runs for the whole test, so
    // loop_.Send calls from the test thread and from WebWindowCommands have a thread to run on.
    AdminPagesTest() {
        testing::LoadEnglish(texts_);
        windowThread_ = std::thread([this] { loop_.Run(); });
    }
    // Quit must come before join, because the thread returns only when loop_.Run does; a joinable
    // std::thread left at destruction would terminate the program.
    ~AdminPagesTest() override {
        loop_.Quit();
        windowThread_.join();
    }

    // Adds the PFO straight to the engine list and then refreshes the window on its own thread
    // through loop_.Send. The window's rows therefore include the new PFO before any request is
    // made.
    PFOPtr AddPFO(uint16_t localPort, TextView remoteHost, bool enabled) {
        PFOPtr pfo = engine_.pfos.CreateAndAppend(engine_);
        pfo->config.LocalIP = u"127.0.0.1";
        pfo->config.LocalPort = localPort;
        pfo->config.RemoteHost = Text(remoteHost);
        // Enabled is set on the object, not through the pages, so each test knows its starting
        // state.
        pfo->Enabled = enabled;
        loop_.Send([&] { window_.FillList(); });
        return pfo;
    }

    // hostHeader carries the port, as a browser's Host header does, while host does not. query is
    // held already decoded: the redirect test puts a literal CR LF there and expects it to come
    // back re-encoded.
    static WebRequest Get(TextView path, TextView query = u"") {
        WebRequest request;
        request.path = Text(path);
        request.query = Text(query);
        request.method = u"GET";
        request.hostHeader = Text(kHost);
        request.host = u"127.0.0.1";
        return request;
    }

    // Starts from Get so the host fields match. An empty origin leaves only the referer to show
    // where the form came from, and tests set that afterwards.
    static WebRequest Post(TextView path, TextView body, TextView origin = kOwnOrigin) {
        WebRequest request = Get(path);
        request.method = u"POST";
        request.body = Text(body);
        request.origin = Text(origin);
        return request;
    }

    // Handle runs on the calling test thread. Anything the pages pass to the window loop or to a
    // worker may therefore still be pending when this returns.
    WebResponse Answer(const WebRequest& request) {
        WebResponse response;
        pages_.Handle(request, response);
        return response;
    }

    // Returns the first Location header, or "(none)" so that a missing header shows as a readable
    // mismatch in EXPECT_EQ.
    static Text Location(const WebResponse& response) {
        for (const auto& [name, value] : response.headers)
            if (name == u"Location") return value;
        return u"(none)";
    }

    static bool Contains(const Text& text, TextView part) { return text.find(part) != Text::npos; }

    TextCatalog texts_;
    EngineState engine_;
    Settings settings_;
    NoPrompts prompts_;
    HeadlessEventLoop loop_;
    // Members are built in declaration order. The window needs loop_, engine_, texts_, settings_
    // and prompts_; commands_ needs the window; pages_ needs commands_. Reordering these lines
    // would hand unbuilt objects to constructors.
    MainWindowController window_{loop_, engine_, texts_, settings_, prompts_, [] {}};
    WebWindowCommands commands_{loop_, window_};
    ServerStatus server_;
    AdminPages pages_{{engine_, texts_, commands_, settings_, ProcessPathContext({}), server_}};
    // By the time members are destroyed, the destructor body has already joined this thread.
    std::thread windowThread_;
};

// A state change is honoured only for POST. The answer is the home page showing the new state in
// the PFO's State_ cell, and Start then undoes the Stop.
TEST_F(AdminPagesTest, StopByPostFromItsOwnPageDisablesThePFO) {
    const PFOPtr pfo = AddPFO(18001, u"127.0.0.1", true);
    const Text id = FormatPFOID(pfo->ID);

    // A GET carrying the same fields changes nothing.
    Answer(Get(u"/", u"PFOID=" + id + u"&Stop=Stop"));
    EXPECT_TRUE(pfo->Enabled);

    const WebResponse response = Answer(Post(u"/", u"PFOID=" + id + u"&Stop=Stop"));
    EXPECT_EQ(response.status, u"200 OK");
    EXPECT_FALSE(pfo->Enabled);
    EXPECT_TRUE(Contains(response.body,
                         u"id=\"State_" + id + u"\"><span class=\"Stopped\">Disabled</span>"));

    Answer(Post(u"/", u"PFOID=" + id + u"&Start=Start"));
    EXPECT_TRUE(pfo->Enabled);
}

// Each row is a sender that must be refused. Origin has to equal kOwnOrigin in whole, so a
// different port fails, and so does the literal "null". With Origin empty, a Referer that merely
// contains the own origin is refused, whether in its path or as the start of a longer host name. A
// POST with neither header is refused as well.
TEST_F(AdminPagesTest, CrossSitePostsAreRefusedAndChangeNothing) {
    const PFOPtr pfo = AddPFO(18002, u"127.0.0.1", true);
    const Text stop = u"PFOID=" + FormatPFOID(pfo->ID) + u"&Stop=Stop";
    const struct {
        TextView origin;
        TextView referer;
    } foreign[] = {
        {u"http://evil.example", u""},
        {u"http://127.0.0.1:8061", u""},  // another port is another site
        {u"null", u""},
        {u"", u"http://evil.example/127.0.0.1:8060/"},
        {u"", u"http://127.0.0.1:8060.evil.example/"},
        {u"", u""},  // a form must say where it comes from
    };
    for (const auto& sender : foreign) {
        WebRequest request = Post(u"/", stop, sender.origin);
        request.referer = Text(sender.referer);
        const WebResponse response = Answer(request);
        EXPECT_EQ(response.status, u"403 Forbidden") << TextToUtf8(sender.origin);
        EXPECT_TRUE(Contains(response.body, u"another web site"));
    }
    // Checked after the loop: none of the six refused requests may have disabled the PFO.
    EXPECT_TRUE(pfo->Enabled);

    // With no Origin, a Referer starting with the own origin and a slash is enough.
    WebRequest fromOwnPage = Post(u"/", stop, u"");
    fromOwnPage.referer = u"http://127.0.0.1:8060/?PFOID=1";
    EXPECT_EQ(Answer(fromOwnPage).status, u"200 OK");
    EXPECT_FALSE(pfo->Enabled);
}

// The id is 1000 past the PFO's own, with markup appended, so it names no PFO. The page quotes the
// entered text back with < and > escaped, and the existing PFO is left enabled.
TEST_F(AdminPagesTest, AStaleIdIsQuotedBackAsEntered) {
    const PFOPtr pfo = AddPFO(18003, u"127.0.0.1", true);
    const Text stale = FormatPFOID(pfo->ID + 1000) + u"<b>";
    const WebResponse response = Answer(Post(u"/", u"PFOID=" + stale + u"&Stop=Stop"));
    EXPECT_EQ(response.status, u"200 OK");
    EXPECT_TRUE(Contains(response.body, u"The specified PFO ID, " + FormatPFOID(pfo->ID + 1000) +
                                            u"&lt;b&gt;, was not found."));
    EXPECT_TRUE(pfo->Enabled);
}

// A GET with NewPFO creates nothing. The POST creates a PFO, answers 303 to its options page, and
// has the window list and select the new row. The test takes the last element of Snapshot() as the
// created PFO, so a new PFO must be appended at the end.
TEST_F(AdminPagesTest, NewPFOByPostAnswers303ToItsOptionsPage) {
    AddPFO(18004, u"127.0.0.1", false);
    Answer(Get(u"/", u"NewPFO=New"));
    ASSERT_EQ(engine_.pfos.Count(), 1);

    const WebResponse response = Answer(Post(u"/", u"NewPFO=New"));
    EXPECT_EQ(response.status, u"303 See Other");
    ASSERT_EQ(engine_.pfos.Count(), 2);
    const PFOPtr created = engine_.pfos.Snapshot().back();
    EXPECT_EQ(Location(response), u"/PFOOptions/?PFOID=" + FormatPFOID(created->ID));
    bool listed = false;
    // Read on the window thread, where the controller's state lives; listed stays false if either
    // check fails.
    loop_.Send([&] { listed = window_.RowCount() == 2 && window_.SelectedPFO() == created; });
    EXPECT_TRUE(listed);
}

// A label, a script or a test that finds an element by its id needs that id once per page.
TEST_F(AdminPagesTest, NoPageRepeatsAnId) {
    const PFOPtr tcp = AddPFO(18005, u"127.0.0.1", false);
    const Text id = FormatPFOID(tcp->ID);
    // Covers the home page and one PFO's options and IP filter pages.
    for (const auto& [path, query] : std::vector<std::pair<TextView, Text>>{
             {u"/", u""}, {u"/PFOOptions/", u"PFOID=" + id}, {u"/PFOIPFilters/", u"PFOID=" + id}}) {
        const std::string body = TextToUtf8(Answer(Get(path, query)).body);
        std::set<std::string> seen;
        // The leading space keeps attributes whose names merely end in id from matching; only
        // double-quoted values are captured.
        const std::regex idAttribute(R"re( id="([^"]*)")re");
        for (auto it = std::sregex_iterator(body.begin(), body.end(), idAttribute);
             it != std::sregex_iterator(); ++it)
            EXPECT_TRUE(seen.insert((*it)[1]).second)
                << TextToUtf8(path) << " repeats the id " << (*it)[1];
        // An empty set would mean the regex found nothing, which would let the loop pass
        // trivially.
        EXPECT_FALSE(seen.empty()) << TextToUtf8(path);
    }
}

// A known folder path without its slash answers 301 to the slashed path and carries the query
// re-encoded, so "x y" becomes x%20y. Near misses are 404 pages with a link home: a file name, a
// deeper path under a known folder, and a truncated name.
TEST_F(AdminPagesTest, FoldersWithoutTheirSlashMoveThereWithTheirFormData) {
    const struct {
        TextView path, query, location;
    } cases[] = {
        {u"/Help/Bounce", u"", u"/Help/Bounce/"},
        {u"/LogTail", u"", u"/LogTail/"},
        {u"/Help/MaxSessions", u"a=1&b=x y", u"/Help/MaxSessions/?a=1&b=x%20y"},
        // A decoded CR LF goes back encoded: it cannot start a header line of its own.
        {u"/Help/Bounce", u"x=a\r\nSet-Cookie: y", u"/Help/Bounce/?x=a%0D%0ASet-Cookie%3A%20y"},
    };
    for (const auto& c : cases) {
        const WebResponse response = Answer(Get(c.path, c.query));
        EXPECT_EQ(response.status, u"301 Moved Permanently") << TextToUtf8(c.path);
        EXPECT_EQ(Location(response), c.location);
        EXPECT_TRUE(Contains(response.body, u"<title>This page has moved</title>"));
    }
    // With the slash, the same path serves the help page, and the apostrophe in its heading is
    // written as &#39;.
    const WebResponse help = Answer(Get(u"/Help/Bounce/"));
    EXPECT_EQ(help.status, u"200 OK");
    EXPECT_TRUE(Contains(help.body,
                         u"<div class=\"InfoBox\"><h1 class=\"PriHead\">Use client&#39;s "
                         u"IP address (bounce)."));
    for (TextView unknown : {u"/index.html", u"/LogTail/x/", u"/PFOStatu"}) {
        const WebResponse response = Answer(Get(unknown));
        EXPECT_EQ(response.status, u"404 Not Found") << TextToUtf8(unknown);
        EXPECT_TRUE(Contains(response.body, u"Click <a href=\"/\">here</a> to return home."));
    }
}

// The feed is text in CRLF-ended lines. A PageTitle line comes first, then one line per PFO
// starting with its id, an equals sign, its state cell and a bar. The PFOs appear in the engine
// list's order, and the body ends with the status text.
TEST_F(AdminPagesTest, StatusFeedHasOneLinePerPFOInListOrder) {
    const PFOPtr first = AddPFO(18005, u"127.0.0.1", true);
    const PFOPtr second = AddPFO(18006, u"127.0.0.1", false);
    settings_.SortFromColumn = 3;  // the window's order is its own; the feed's is the list's
    const WebResponse response = Answer(Get(u"/PFOStatus/"));
    EXPECT_EQ(response.status, u"200 OK");
    // Cache-Control: no-cache is the only header, so each poll is revalidated rather than served
    // from a cache.
    ASSERT_EQ(response.headers.size(), 1u);
    EXPECT_EQ(response.headers[0].first + u": " + response.headers[0].second,
              u"Cache-Control: no-cache");
    const Text& body = response.body;
    ASSERT_TRUE(body.starts_with(u"PageTitle=Quillmark Ferrox\r\n"));
    const Text firstLine = FormatPFOID(first->ID) + u"=<span class=\"Started\">Enabled</span>|";
    const Text secondLine = FormatPFOID(second->ID) + u"=<span class=\"Stopped\">Disabled</span>|";
    // Each expected line must begin exactly where the previous CRLF ends, which checks order as
    // well as presence.
    const size_t at = body.find(u"\r\n") + 2;
    EXPECT_EQ(body.find(firstLine), at);
    const size_t next = body.find(u"\r\n", at) + 2;
    EXPECT_EQ(body.find(secondLine), next);
    EXPECT_TRUE(Contains(body, u"<b>Status:</b> Stopped -- 0/0 (0.00 bps)</span><br />\r\n"));
    EXPECT_TRUE(body.ends_with(u"</span><br />\r\n"));
    size_t lines = 0;
    for (size_t p = body.find(u"\r\n"); p != Text::npos; p = body.find(u"\r\n", p + 2)) ++lines;
    // Three CRLFs allow no line beyond the title and the two PFO lines.
    EXPECT_EQ(lines, 3u);
}

// Without a desktop window nothing computes the title and the rates until a page asks: the
// first request brings them up to date, and they follow the engine while pages keep asking.
TEST_F(AdminPagesTest, TheStatusFeedKeepsTheWindowsTextsCurrentWithoutADesktop) {
    const PFOPtr pfo = AddPFO(18011, u"127.0.0.1", false);
    // The window is opened on its own thread but never shown on a desktop; only the feed's
    // requests drive its texts.
    loop_.Send([&] { window_.Open(); });
    pfo->SessionCount = 3;
    // The very first feed request already reflects the session count set just before it.
    EXPECT_TRUE(Answer(Get(u"/PFOStatus/")).body.starts_with(u"PageTitle=3 sessions -- Ferrox"));
    pfo->SessionCount = 2;
    // Later updates may lag behind the engine, so the test polls every 20 ms for up to five
    // seconds until the title follows the new count.
    const int64_t deadline = MonotonicMs() + 5000;
    bool followed = false;
    while (!followed && MonotonicMs() < deadline) {
        SleepMs(20);
        followed = Answer(Get(u"/PFOStatus/")).body.starts_with(u"PageTitle=2 sessions -- Ferrox");
    }
    EXPECT_TRUE(followed);
    // Counts are reset and the timers stopped on the window thread, so no timer work is pending
    // when the fixture quits the loop.
    pfo->SessionCount = 0;
    loop_.Send([&] { window_.StopTimers(); });
}

// The remote host lands in a table cell and the note in an attribute value, so both text and
// attribute escaping are checked, including the double quote that closes the value.
TEST_F(AdminPagesTest, EveryValueOfThePageIsEscaped) {
    const PFOPtr pfo = AddPFO(18007, u"<script>alert(1)</script>", false);
    pfo->config.Note = u"\"><img src=x onerror=alert(2)>";
    const Text page = Answer(Get(u"/")).body;
    EXPECT_FALSE(Contains(page, u"<script>alert"));
    EXPECT_TRUE(Contains(page, u"<td>&lt;script&gt;alert(1)&lt;/script&gt;</td>"));
    EXPECT_TRUE(Contains(page, u"value=\"&quot;&gt;&lt;img src=x onerror=alert(2)&gt;\""));
    EXPECT_FALSE(Contains(page, u"<img src=x"));
}

// Asking for the editor with SetAdminNote returns a multipart form, and the save is then posted as
// multipart data with boundary B. The stored note loses its surrounding spaces but keeps the é,
// and the page shows it as the SetAdminNote button's value.
TEST_F(AdminPagesTest, TheNoteIsEditedThroughAMultipartForm) {
    const PFOPtr pfo = AddPFO(18008, u"127.0.0.1", false);
    const Text id = FormatPFOID(pfo->ID);
    const Text editor = Answer(Post(u"/", u"PFOID=" + id + u"&SetAdminNote=x")).body;
    EXPECT_TRUE(Contains(editor, u"enctype=\"multipart/form-data\""));
    EXPECT_TRUE(Contains(editor, u"name=\"SaveAdminNote\""));

    const Text body =
        u"--B\r\nContent-Disposition: form-data; name=\"PFOID\"\r\n\r\n" + id +
        u"\r\n--B\r\nContent-Disposition: form-data; name=\"AdminNote\"\r\n\r\n  Backup path "
        u"\u00e9 \r\n--B\r\nContent-Disposition: form-data; name=\"SaveAdminNote\"\r\n\r\nSave"
        u"\r\n--B--\r\n";
    const Text page = Answer(Post(u"/", body)).body;
    // The config is read under ConfigLock, as in ConfigOf.
    std::lock_guard lock(pfo->ConfigLock);
    EXPECT_EQ(pfo->config.Note, u"Backup path \u00e9");
    EXPECT_TRUE(Contains(page, u"name=\"SetAdminNote\" value=\"Backup path \u00e9\""));
}

// Delete by POST needs no question box; NoPrompts would fail the test if one appeared. Removal may
// finish after Answer returns, so the count is polled for up to five seconds.
TEST_F(AdminPagesTest, DeleteByPostRemovesThePFOWithoutAskingTheDesktop) {
    const PFOPtr pfo = AddPFO(18009, u"127.0.0.1", false);
    Answer(Post(u"/", u"PFOID=" + FormatPFOID(pfo->ID) + u"&Delete=Delete"));
    const int64_t deadline = MonotonicMs() + 5000;
    while (engine_.pfos.Count() != 0 && MonotonicMs() < deadline) SleepMs(2);
    EXPECT_EQ(engine_.pfos.Count(), 0);
    // Starts at 1 so that a Send that never ran still fails the check.
    size_t rows = 1;
    loop_.Send([&] { rows = window_.RowCount(); });
    EXPECT_EQ(rows, 0u);
}

TEST_F(AdminPagesTest, MetricsFollowTheTextFormat) {
    const PFOPtr pfo = AddPFO(18010, u"a\"b\\c", true);
    pfo->ClientBytes = 1500;
    const WebResponse response = Answer(Get(u"/metrics"));
    EXPECT_EQ(response.contentType, u"text/plain; version=0.0.4; charset=utf-8");
    const Text labels = u"{pfo=\"" + FormatPFOID(pfo->ID) +
                        u"\",protocol=\"tcp\",local_address=\"127.0.0.1\",local_port=\"18010\","
                        u"remote_host=\"a\\\"b\\\\c\",remote_port=\"80\"}";
    for (const Text& line :
         std::vector<Text>{u"# TYPE ferrox_pfo_client_bytes_total counter\n",
                           u"ferrox_pfo_client_bytes_total" + labels + u" 1500\n",
                           u"ferrox_pfo_enabled" + labels + u" 1\n",
                           u"# TYPE ferrox_threads gauge\nferrox_threads 1\n"})
        EXPECT_TRUE(Contains(response.body, line)) << TextToUtf8(line);
    // The state series carries the value 1 on the series labelled with the PFO's current state.
    EXPECT_TRUE(Contains(response.body, u",state=\"stopped\"} 1\n"));
}

// The options page's form as its Okay sends it, with `changes` in place of the defaults.
Text OptionsForm(const PFOPtr& pfo, std::vector<std::pair<TextView, TextView>> changes) {
    // The defaults make a valid TCP form. A change replaces the field of the same name, and a name
    // not listed, such as RemoteAddress_0, is appended in the order the changes give it.
    std::vector<std::pair<TextView, TextView>> fields = {{u"LocalPort", u"18020"},
                                                         {u"LocalAddress", u"127.0.0.1"},
                                                         {u"RemoteAddress", u"127.0.0.1"},
                                                         {u"RemotePort", u"18021"},
                                                         {u"OLAddress", u"0.0.0.0"},
                                                         {u"OLPort", u"0"},
                                                         {u"MaxSessions", u"10"},
                                                         {u"UDPSessionTimeout", u"60000"},
                                                         {u"Protocol", u"TCP"},
                                                         {u"Okay", u"Okay"}};
    for (const auto& [name, value] : changes) {
        auto same = std::find_if(fields.begin(), fields.end(),
                                 [&](const auto& field) { return field.first == name; });
        if (same != fields.end())
            same->second = value;
        else
            fields.emplace_back(name, value);
    }
    // Each value is percent-encoded as UTF-8, so CR, LF and tab in the refusal cases reach the
    // pages intact after decoding.
    Text form = u"PFOID=" + FormatPFOID(pfo->ID);
    for (const auto& [name, value] : fields)
        form += u"&" + Text(name) + u"=" + Utf8ToText(PercentEncode(TextToUtf8(value), ""));
    return form;
}

// Copies the config under ConfigLock, so polling loops see a consistent copy while the edit worker
// writes.
PFOConfig ConfigOf(const PFOPtr& pfo) {
    std::lock_guard lock(pfo->ConfigLock);
    return pfo->config;
}

// The 303 to the home page may come back before the worker has applied the change, so the test
// polls until protocol becomes UDP. The expected values show that "udp" is read in lower case and
// that the scheme is dropped from RemoteAddress. They also show that the row with an empty address
// and port 0 is left out, leaving two extra destinations. The applied values also become the
// engine's defaults, which are read under PFOListLock.
TEST_F(AdminPagesTest, OptionsOkayAppliesTheFormThroughTheEditWorker) {
    const PFOPtr pfo = AddPFO(18011, u"127.0.0.1", false);
    const WebResponse response = Answer(
        Post(u"/PFOOptions/", OptionsForm(pfo, {{u"Protocol", u"udp"},
                                                {u"RemoteAddress", u"http://backend.example"},
                                                {u"RemoteAddress_0", u"a.example"},
                                                {u"RemotePort_0", u"53"},
                                                {u"RemoteAddress_1", u""},
                                                {u"RemotePort_1", u"0"},
                                                {u"RemoteAddress_2", u"c.example"},
                                                {u"RemotePort_2", u"54"},
                                                {u"DisableTCPNagle", u"DisableTCPNagle"}})));
    EXPECT_EQ(response.status, u"303 See Other");
    EXPECT_EQ(Location(response), u"/");
    const int64_t deadline = MonotonicMs() + 5000;
    while (ConfigOf(pfo).protocol != Protocol::UDP && MonotonicMs() < deadline) SleepMs(2);
    const PFOConfig config = ConfigOf(pfo);
    EXPECT_EQ(config.protocol, Protocol::UDP);
    EXPECT_EQ(config.LocalPort, 18020);
    EXPECT_EQ(config.RemoteHost, u"backend.example");
    ASSERT_EQ(config.ExtraRemoteDestinations.size(), 2u);
    EXPECT_EQ(config.ExtraRemoteDestinations[1].host, u"c.example");
    EXPECT_TRUE(config.TCP_NoDelay);
    std::lock_guard lock(engine_.pfos.PFOListLock);
    EXPECT_EQ(engine_.defaults.RemoteHost, u"backend.example");
    EXPECT_TRUE(engine_.defaults.latestAdvancedOptions.TCP_NoDelay);
}

// Each value is refused with the dialog's own message. Port numbers must be plain digits, so an
// exponent, a letter O, an inner space or a minus sign is refused rather than read in part.
// RemotePort 0 is refused, while the defaults' OLPort 0 is accepted. CR, LF and tab are refused in
// any address field.
TEST_F(AdminPagesTest, OptionsOkayRefusesWhatTheDialogRefuses) {
    const PFOPtr pfo = AddPFO(18012, u"127.0.0.1", false);
    const PFOConfig before = ConfigOf(pfo);
    const struct {
        TextView field, value;
        ProgramText message;
    } cases[] = {
        {u"LocalPort", u"70000", ProgramText::LocalPortRange},
        {u"RemotePort", u"0", ProgramText::RemotePortRange},
        {u"OLPort", u"-1", ProgramText::OLPortRange},
        {u"MaxSessions", u"0", ProgramText::MaxSessionsZero},
        {u"RemotePort_0", u"65536", ProgramText::RemotePortRange},
        {u"LocalPort", u"1e3", ProgramText::LocalPortRange},
        {u"LocalPort", u"8o80", ProgramText::LocalPortRange},
        {u"LocalPort", u"80 80", ProgramText::LocalPortRange},
        {u"LocalPort", u"18-131", ProgramText::LocalPortRange},
        {u"MaxSessions", u"1O", ProgramText::MaxSessionsZero},
        {u"UDPSessionTimeout", u"6e4", ProgramText::UDPTimeoutTooShort},
        {u"RemotePort_0", u"5x3", ProgramText::RemotePortRange},
        {u"RemoteAddress", u"", ProgramText::RemoteHostMissing},
        {u"RemoteAddress", u"qx\r\nWebInterface.AllowedHostNames\tevil.example",
         ProgramText::ControlCharacterRefused},
        {u"LocalAddress", u"127.0.0.1\t", ProgramText::ControlCharacterRefused},
        {u"OLAddress", u"x\nPFO\tTCP", ProgramText::ControlCharacterRefused},
    };
    for (const auto& c : cases) {
        const WebResponse response =
            Answer(Post(u"/PFOOptions/", OptionsForm(pfo, {{c.field, c.value}})));
        // A refusal answers 200 with the form again, not an error status.
        EXPECT_EQ(response.status, u"200 OK") << TextToUtf8(c.field);
        EXPECT_TRUE(Contains(response.body, u"<p class=\"Refusal\">Invalid value specified: " +
                                                EscapeHtml(texts_.Program(c.message))))
            << TextToUtf8(c.field);
        // The page shows what was typed, to be corrected.
        EXPECT_TRUE(Contains(response.body, u"value=\"" + EscapeHtml(c.value) + u"\""))
            << TextToUtf8(c.field);
    }
    // 999 is refused as too short for a UDP timeout, while the defaults' 60000 passes.
    const WebResponse udp =
        Answer(Post(u"/PFOOptions/",
                    OptionsForm(pfo, {{u"Protocol", u"UDP"}, {u"UDPSessionTimeout", u"999"}})));
    EXPECT_TRUE(Contains(udp.body, texts_.Program(ProgramText::UDPTimeoutTooShort)));
    // Refused forms must never reach the worker; the pause gives a wrongly started edit time to
    // show before the config is compared.
    SleepMs(50);
    const PFOConfig after = ConfigOf(pfo);
    EXPECT_EQ(after.LocalPort, before.LocalPort);
    EXPECT_EQ(after.protocol, before.protocol);
    EXPECT_EQ(after.RemoteHost, before.RemoteHost);
    EXPECT_EQ(after.LocalIP, before.LocalIP);
    EXPECT_EQ(after.OLAddress, before.OLAddress);
    // A refused RemoteAddress must not reach the defaults either.
    std::lock_guard lock(engine_.pfos.PFOListLock);
    EXPECT_FALSE(Contains(engine_.defaults.RemoteHost, u"evil"));
}

TEST_F(AdminPagesTest, OptionsToolsRenderFromTheFormAndChangeNothing) {
    const PFOPtr pfo = AddPFO(18013, u"127.0.0.1", false);
    const Text rows =
        u"&Protocol=UDP&DestinationCount=3&RemoteAddress_0=127.0.0.7&RemotePort_0=1"
        u"&RemoteAddress_1=127.0.0.8&RemotePort_1=2&RemoteAddress_2=127.0.0.9&RemotePort_2=3";
    const Text id = u"PFOID=" + FormatPFOID(pfo->ID);
    Text page = Answer(Post(u"/PFOOptions/", id + rows +
                                                 u"&RemoveDestination_1.x=4&"
                                                 u"RemoveDestination_1.y=5"))
                    .body;
    EXPECT_TRUE(Contains(page,
                         u"name=\"RemoteAddress_1\" id=\"RemoteAddress_1\" "
                         u"value=\"127.0.0.9\""));
    EXPECT_FALSE(Contains(page, u"127.0.0.8"));
    EXPECT_FALSE(Contains(page, u"RemoteAddress_2"));

    page =
        Answer(Post(u"/PFOOptions/", id + rows + u"&AddDestination.x=1&AddDestination.y=1")).body;
    // AddDestination appends an empty row numbered after the three posted.
    EXPECT_TRUE(Contains(page, u"name=\"RemoteAddress_3\" id=\"RemoteAddress_3\" value=\"\""));

    page = Answer(Post(u"/PFOOptions/", id + rows + u"&ResolveRemoteAddress_2=Resolve")).body;
    // Resolving row 2 fills only that row's result cell; the other rows' cells stay empty.
    EXPECT_TRUE(Contains(page, u"id=\"RemoteHostResolved_2\">127.0.0.9</div>"));
    EXPECT_TRUE(Contains(page, u"id=\"RemoteHostResolved_0\"></div>"));
    // Markup that cleans to nothing resolves to nothing, without asking the network.
    page = Answer(Post(u"/PFOOptions/", id + u"&RemoteAddress=%3C%3E&ResolveRemoteAddress=Resolve"))
               .body;
    // %3C%3E decodes to <>, which cleans to an empty name, and the failure quotes the entry
    // escaped.
    EXPECT_TRUE(Contains(page,
                         u"id=\"RemoteHostResolved\">Unable to resolve hostname: "
                         u"&lt;&gt;</div>"));
    // None of the tool buttons saved the posted rows or protocol.
    EXPECT_TRUE(ConfigOf(pfo).ExtraRemoteDestinations.empty());
    EXPECT_EQ(ConfigOf(pfo).protocol, Protocol::TCP);

    // Okay by GET, or a stale id, changes nothing.
    Answer(Get(u"/PFOOptions/", OptionsForm(pfo, {{u"LocalPort", u"18099"}})));
    EXPECT_NE(ConfigOf(pfo).LocalPort, 18099);
    const Text stale = Answer(Get(u"/PFOOptions/", u"PFOID=77777777")).body;
    EXPECT_TRUE(Contains(stale,
                         u"<h2 class=\"AdminNote\">Port forwarding options</h2><p>The "
                         u"specified PFO ID, 77777777, was not found.</p>"));
    // The options folder without its slash redirects even when a query is present.
    EXPECT_EQ(Answer(Get(u"/PFOOptions", u"PFOID=1")).status, u"301 Moved Permanently");
}

// The notice's text is escaped and its CRLF becomes <br />. A POST of VisitUpdatesPage answers 303
// to settings_.MakerServer.UpdatesPage, which is read when the request arrives, since it is set
// after the announcement. Dismissing by GET changes nothing and dismissing by POST hides the
// notice. An announcement with different text shows the notice again.
TEST_F(AdminPagesTest, TheUpdatesNoticeLeadsToTheUpdatesPageUntilDismissed) {
    EXPECT_FALSE(Contains(Answer(Get(u"/")).body, u"VisitUpdatesPage"));
    server_.AnnounceUpdates({u"Updates are available", u"Version 2.1 <b>is out</b>\r\nSee"});
    const Text page = Answer(Get(u"/")).body;
    EXPECT_TRUE(Contains(page,
                         u"<h2 class=\"UpdatesNotice\">Updates are available</h2><p>Version "
                         u"2.1 &lt;b&gt;is out&lt;/b&gt;<br />See</p>"));
    EXPECT_TRUE(Contains(page, u"name=\"VisitUpdatesPage\" value=\"Visit the updates page\""));

    settings_.MakerServer.UpdatesPage = u"http://updates.example/new/";
    const WebResponse visit = Answer(Post(u"/", u"VisitUpdatesPage=Visit"));
    EXPECT_EQ(visit.status, u"303 See Other");
    EXPECT_EQ(Location(visit), u"http://updates.example/new/");
    EXPECT_TRUE(Contains(visit.body, u"<title>Visit updates page</title>"));

    Answer(Get(u"/", u"DismissUpdates=Okay"));  // a GET changes nothing
    EXPECT_TRUE(Contains(Answer(Get(u"/")).body, u"VisitUpdatesPage"));
    Answer(Post(u"/", u"DismissUpdates=Okay"));
    EXPECT_FALSE(Contains(Answer(Get(u"/")).body, u"VisitUpdatesPage"));
    // News of another version shows again.
    server_.AnnounceUpdates({u"Updates are available", u"Version 2.2"});
    EXPECT_TRUE(Contains(Answer(Get(u"/")).body, u"Version 2.2"));
}

// IDs are written as uppercase hex, zero-padded to at least eight digits, with wider values
// written to sixteen. Reading ignores case and non-hex characters around the digits. Empty text,
// text without digits and seventeen digits, more than 64 bits can hold, all read as 0.
TEST(PFOIDTest, WrittenAndReadBack) {
    EXPECT_EQ(FormatPFOID(0x2A), u"0000002A");
    EXPECT_EQ(FormatPFOID(0x123456789ABCULL), u"0000123456789ABC");
    const struct {
        TextView text;
        uint64_t id;
    } cases[] = {{u"0000002A", 0x2A}, {u" 2a ", 0x2A},          {u"x2Ay", 0x2A}, {u"", 0},
                 {u"zz", 0},          {u"11112222333344445", 0}};
    for (const auto& c : cases) EXPECT_EQ(ReadPFOID(c.text), c.id) << TextToUtf8(c.text);
}

}  // namespace
}  // namespace qf

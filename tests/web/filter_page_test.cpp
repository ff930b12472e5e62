/*
 * Tests the IP-filter admin page by sending it forms the way a browser would and checking the HTML
 * it sends back, the PFO's filters and settings, and the files in a temporary folder. The fixture
 * posts each form with a Host and Origin that match, as if sent from this server's own page.
 * Again() reads the page's fields back out of the returned HTML, so a series of posts carries
 * edited lists from one answer to the next. InlineWindow runs window-thread work at once and
 * counts display refreshes and saves. The range-list field encoding is also round-tripped and
 * tested against damaged input.
 */
#include "web/filter_page.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "engine/engine_fixture.h"
#include "engine/ip_admission.h"
#include "net/address.h"
#include "tests/logging/english.h"
#include "tests/temp_folder.h"
#include "web/codecs.h"
#include "web/pfo_id.h"
#include "web/range_list_field.h"

namespace qf {
namespace {

using testing_support::TempFolder;

// The window's thread is the test's own: work runs at once.
class InlineWindow : public WindowCommands {
  public:
    // All desktop commands refuse and create nothing; the page only needs OnWindowThread and
    // Display here.
    bool Start(const PFOPtr&) override { return false; }
    bool Stop(const PFOPtr&) override { return false; }
    bool Delete(const PFOPtr&) override { return false; }
    bool SetNote(const PFOPtr&, TextView) override { return false; }
    PFOPtr NewPFO() override { return nullptr; }
    bool OnWindowThread(const std::function<void()>& work) override {
        // The work runs synchronously, so any effect on the PFO or display is visible as soon as
        // FilterPage returns.
        work();
        return true;
    }
    Text Title() override { return {}; }
    PFODisplay& Display() override { return display; }
    // Counts refreshes and saves, which the Okay test checks.
    testing::RecordingDisplay display;
};

using Fields = std::vector<std::pair<std::string, std::string>>;

// Joins fields with '&' and percent-encodes only the values; names are written as given.
std::string Urlencoded(const Fields& fields) {
    std::string body;
    for (const auto& [name, value] : fields)
        body += (body.empty() ? "" : "&") + name + "=" + PercentEncode(value, "");
    return body;
}

class FilterPageTest : public ::testing::Test {
  protected:
    FilterPageTest() {
        testing::LoadEnglish(texts);
        settings.DateAndTimeParameters = u"yyyy.MM.dd";
        pfo = engine.pfos.CreateAndAppend(engine);
        pfo->filters.RejectRanges = MakeRangeList({ParseRangeText(u"10.0.0.6")});
    }

    // A form of the page itself, sent by POST from this server's own page.
    WebResponse Post(Fields fields) {
        // PFOID goes first, so a field the test passes can't come before the page's way of finding
        // the PFO.
        fields.insert(fields.begin(), {"PFOID", TextToUtf8(FormatPFOID(pfo->ID))});
        WebRequest request;
        request.method = u"POST";
        request.path = u"/PFOIPFilters/";
        // Host and Origin name the same server; the GET test shows requests without this are not
        // acted on.
        request.hostHeader = u"127.0.0.1:8060";
        request.origin = u"http://127.0.0.1:8060";
        request.body = Utf8ToText(Urlencoded(fields));
        WebResponse response;
        // The page writes its answer into response: a 200 page or a 303 redirect after Okay or
        // Cancel.
        FilterPage(context, request, response);
        return response;
    }
    // The form the page answered with, as the browser would send it back with `extra`.
    Fields Again(const WebResponse& page, Fields extra) {
        Fields fields;
        for (const char* name :
             {"FilterStatus", "IPAccept", "IPReject", "Hostname", "AcceptFrom", "AcceptTo",
              "RejectFrom", "RejectTo", "DTFIPFFilename", "DTFIPFInterval"})
            fields.emplace_back(name, ValueOf(page, name));
        // A field given in `extra` replaces the page's own: a browser sends each name once.
        for (auto& [name, value] : extra) {
            const auto same = std::find_if(fields.begin(), fields.end(),
                                           [&](const auto& field) { return field.first == name; });
            if (same != fields.end())
                same->second = value;
            else
                fields.emplace_back(name, value);
        }
        return fields;
    }
    // Finds the exact attribute sequence name="N" id="N" value=" and returns the text up to the
    // next quote. For example name="Hostname" id="Hostname" value="abc" gives abc; a field with no
    // such markup gives an empty string.
    static std::string ValueOf(const WebResponse& page, const std::string& name) {
        const std::string html = TextToUtf8(page.body);
        const std::string marker = "name=\"" + name + "\" id=\"" + name + "\" value=\"";
        const size_t at = html.find(marker);
        if (at == std::string::npos) return {};
        const size_t start = at + marker.size();
        return html.substr(start, html.find('"', start) - start);
    }
    static std::string Body(const WebResponse& page) { return TextToUtf8(page.body); }

    EngineState engine;
    TextCatalog texts;
    Settings settings;
    InlineWindow window;
    TempFolder folder;
    ServerStatus server;
    // Built from members declared above it, so their declaration order must stay before context;
    // pfo comes later and is set in the constructor body.
    AdminContext context{
        engine, texts, window, settings, ProcessPathContext(Utf8ToText(folder.path().string())),
        server};
    PFOPtr pfo;
};

// Encodes a list with one IPv4 and one scoped IPv6 range, checks the decoder gives it back, and
// then checks that each kind of damaged byte string is refused.
TEST(RangeListField, RoundTripsAndRefusesDamage) {
    const RangeList list = *MakeRangeList(
        {ParseRangeText(u"10.0.0.1-10.0.0.9"), ParseRangeText(u"fe80::1%2-fe80::1%9")});
    const Text field = EncodeRangeListField(list);
    ASSERT_EQ(DecodeRangeListField(field), list);
    // An empty list also round-trips.
    EXPECT_EQ(DecodeRangeListField(EncodeRangeListField(*MakeRangeList({}))), *MakeRangeList({}));

    const std::string bytes = Base64Decode(TextToUtf8(field));
    std::string unknownFamily = bytes;
    // The first byte is treated as the address family, so 7 is one the decoder must not accept.
    unknownFamily[0] = 7;
    std::string paddingSet = bytes;
    paddingSet[20] = 1;  // beyond the four bytes of an IPv4 address
    // The cases take the last 56 bytes as the terminator: dropping them gives "no terminator", and
    // putting a copy in front gives one before the end.
    std::string terminatorFirst = bytes.substr(bytes.size() - 56) + bytes;
    const std::pair<const char*, std::string> damaged[] = {
        {"empty", ""},
        {"a byte short", bytes.substr(0, bytes.size() - 1)},
        {"no terminator", bytes.substr(0, bytes.size() - 56)},
        {"unknown family", unknownFamily},
        {"stray bytes", paddingSet},
        {"terminator before the end", terminatorFirst},
    };
    for (const auto& [what, data] : damaged)
        EXPECT_FALSE(DecodeRangeListField(AsciiText(Base64Encode(data)))) << what;
}

// The status line is built by the server as an image button and a cell; a FilterStatus value the
// client sends is never echoed, so script text put in it never appears.
TEST_F(FilterPageTest, FirstVisitShowsThePFOAndAServerBuiltStatusLine) {
    const std::string page = Body(Post({}));
    EXPECT_NE(page.find("<div id=\"FilterStatusLine\"><input type=\"image\" name=\"X\""),
              std::string::npos);
    EXPECT_NE(page.find("onclick=\"SSP();\">&nbsp;</div>"), std::string::npos);
    const std::string forged = Body(Post({{"FilterStatus", "<script>alert(1)</script>"}}));
    EXPECT_EQ(forged.find("alert(1)"), std::string::npos);
    // The PFO's own reject range shows as an option on a first visit.
    EXPECT_NE(page.find("<option value=\"10.0.0.6-10.0.0.6\">10.0.0.6 - 10.0.0.6</option>"),
              std::string::npos);
}

// Lists that do not decode give a warning and leave the PFO's own list on the page instead of an
// empty one.
TEST_F(FilterPageTest, DamagedListsKeepThePFOsOwn) {
    const std::string page =
        Body(Post({{"FilterStatus", "1"}, {"IPAccept", "AAAA"}, {"IPReject", "AAAA"}}));
    EXPECT_NE(page.find("The filter lists sent with the page were damaged"), std::string::npos);
    EXPECT_NE(page.find("10.0.0.6 - 10.0.0.6"), std::string::npos);
}

// The hostname is echoed in its text field and by the IP test tool, and the reject-from value is
// echoed too; each must appear only in escaped form.
TEST_F(FilterPageTest, ValuesAreEscapedWherevertheyAreShown) {
    const std::string page = Body(Post({{"FilterStatus", "1"},
                                        {"Hostname", "\"><script>x</script>"},
                                        {"RejectFrom", "<i>y"},
                                        {"TestIPUsingFilters", "Test"}}));
    EXPECT_EQ(page.find("<script>x"), std::string::npos);
    EXPECT_EQ(page.find("<i>y"), std::string::npos);
    EXPECT_NE(page.find("&quot;&gt;&lt;script&gt;x"), std::string::npos);
}

// Add and Remove only change the lists carried in the form; the PFO changes only on Okay, and
// Cancel redirects without applying anything.
TEST_F(FilterPageTest, ToolsKeepTheEditedListsUntilOkayAppliesThem) {
    WebResponse page = Post({});
    // The image button's .x and .y coordinates are what a browser sends for a click on it.
    page = Post(Again(page, {{"RejectFrom", "127.0.0.2"},
                             {"RejectTo", "127.0.0.2"},
                             {"RejectAdd.x", "3"},
                             {"RejectAdd.y", "4"}}));
    // The selected option in IPRejectList is the one Remove takes out.
    page = Post(Again(page, {{"IPRejectList", "10.0.0.6-10.0.0.6"}, {"RejectRemove.x", "1"}}));
    EXPECT_NE(Body(page).find("127.0.0.2 - 127.0.0.2"), std::string::npos);
    EXPECT_EQ(Body(page).find("10.0.0.6 - 10.0.0.6"), std::string::npos);
    const SocketAddress client = ParseAddress(u"127.0.0.2", false);
    // Filtering is switched on directly so the admission checks below depend on the filter lists.
    pfo->config.EnableIPFilter = true;
    EXPECT_TRUE(AdmittedByIPFilters(*pfo, client));  // tools change nothing yet
    const WebResponse cancelled = Post(Again(page, {{"Cancel", "Cancel"}}));
    EXPECT_EQ(cancelled.status, u"303 See Other");
    EXPECT_TRUE(AdmittedByIPFilters(*pfo, client));

    page = Post(Again(
        page,
        {{"EnableIPFiltering", "EnableIPFiltering"}, {"DTFIPFInterval", "5"}, {"Okay", "Okay"}}));
    EXPECT_EQ(page.status, u"303 See Other");
    EXPECT_FALSE(AdmittedByIPFilters(*pfo, client));
    EXPECT_TRUE(AdmittedByIPFilters(*pfo, ParseAddress(u"10.0.0.6", false)));
    EXPECT_EQ(pfo->config.DTFIPInterval, 10);
    // The dialog settings keep the last reject-from value that was typed.
    EXPECT_EQ(settings.PFOFilterDialog.SourceIPMustNotBeFrom, u"127.0.0.2");
    // The desktop's row shows the new state at once, and the settings file keeps it.
    EXPECT_GE(window.display.refreshes, 1);
    EXPECT_GE(window.display.saves, 1);
}

// The same field sets sent as GET queries get a 200 page but no load report, no success marker, no
// change to the PFO or remembered settings, and no written profile.
TEST_F(FilterPageTest, NothingIsReadChangedOrRememberedUnlessPostedFromThisServer) {
    const Text probed = Utf8ToText(folder.Write("probed.txt", "1.2.3.4\n5.6.7.8\n"));
    const Text fields = u"PFOID=" + FormatPFOID(pfo->ID) + u"&FilterStatus=1";
    const Text queries[] = {
        fields + u"&EnableIPFiltering=EnableIPFiltering&Okay=Okay",
        fields + u"&DTFIPFLoad=Load&DTFIPFFilename=" + probed,
        fields + u"&LoadProfile=Load&FilterProfileFilename=probed.txt",
        fields + u"&SaveProfile=Save&FilterProfileFilename=written",
    };
    // A copy to compare against after every query has run.
    const PFOFilterDialogSettings remembered = settings.PFOFilterDialog;
    for (const Text& query : queries) {
        WebRequest request;
        request.method = u"GET";
        request.query = query;
        WebResponse response;
        FilterPage(context, request, response);
        EXPECT_EQ(response.status, u"200 OK") << TextToUtf8(query);
        EXPECT_EQ(Body(response).find("entries were successfully loaded"), std::string::npos)
            << TextToUtf8(query);
        EXPECT_EQ(Body(response).find("+++"), std::string::npos) << TextToUtf8(query);
    }
    EXPECT_FALSE(pfo->config.EnableIPFilter);
    EXPECT_EQ(settings.PFOFilterDialog, remembered);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "written.QMFP"));

    // The same trial load from the page itself.
    const WebResponse page =
        Post({{"FilterStatus", "1"}, {"DTFIPFFilename", TextToUtf8(probed)}, {"DTFIPFLoad", "L"}});
    EXPECT_NE(Body(page).find("2 positive entries were successfully loaded."), std::string::npos);
}

// Profiles are saved and loaded only inside the process folder; names that climb out with "../" or
// "..\" and a symlink into another folder are refused for writing.
TEST_F(FilterPageTest, ProfilesStayInTheirFolder) {
    WebResponse page = Post({});
    // An empty filename still saves, under a name that ends in .QMFP.
    page = Post(Again(page, {{"FilterProfileFilename", ""}, {"SaveProfile", "Save"}}));
    EXPECT_NE(Body(page).find("+++ The operation completed successfully +++"), std::string::npos);
    std::vector<std::string> saved;
    // The folder listing shows exactly one entry, the profile just saved.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        saved.push_back(entry.path().filename().string());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(saved[0].ends_with(".QMFP"));

    page = Post(Again(page, {{"ClearAllFields", "Clear"}}));
    EXPECT_EQ(Body(page).find("10.0.0.6 - 10.0.0.6"), std::string::npos);
    // Loading the saved profile brings back the reject range that Clear removed.
    page = Post(Again(page, {{"FilterProfileFilename", saved[0]}, {"LoadProfile", "Load"}}));
    EXPECT_NE(Body(page).find("10.0.0.6 - 10.0.0.6"), std::string::npos);

    TempFolder outside;
    // The link points into another temporary folder, so writing through it would leave the profile
    // folder.
    std::filesystem::create_symlink(outside.Write("x.txt", "1.2.3.4\n"), folder.path() / "l.txt");
    for (const char* name : {"../escaped", "l.txt", "..\\x.txt"}) {
        page = Post(Again(page, {{"FilterProfileFilename", name}, {"SaveProfile", "Save"}}));
        EXPECT_NE(Body(page).find("--- Quillmark Ferrox was unable to open the file for writing"),
                  std::string::npos)
            << name;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path().parent_path() / "escaped.QMFP"));
    // The link is left in place, not replaced by a file.
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "l.txt"));
}

// A FIFO exists but is not a regular file, so Okay must refuse it.
TEST_F(FilterPageTest, DynamicFilterPathMustNameARegularFile) {
    ASSERT_EQ(::mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
    WebResponse page = Post({});
    page = Post(Again(page, {{"DTFIPFFilename", "pipe"}, {"Okay", "Okay"}}));
    // With the path refused, Okay stays on the page with an error instead of redirecting.
    EXPECT_EQ(page.status, u"200 OK");
    EXPECT_NE(Body(page).find("unable to open the file for reading"), std::string::npos);
    // The dynamic filter path is not stored.
    EXPECT_TRUE(pfo->config.DTFIPFilePath.empty());
}

}  // namespace
}  // namespace qf

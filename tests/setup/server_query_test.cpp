/*
 * Tests the HTTP client and the version-check and feedback queries against ScriptedServer on a
 * loopback port. The tests check the exact request text sent, answers read whole when they arrive
 * in pieces, one redirect followed on the same server, answers cut at kHttpAnswerLimit, and
 * failures turned into text that starts with "Error". Helpers that find redirect paths, extract
 * span text and percent-encode are checked with literal inputs. ServerQueryTest loads the English
 * texts before each test and keeps a ServerStatus, in which ServerQuery records the updates flag,
 * the public address and its last message.
 */
#include "setup/server_query.h"

#include <gtest/gtest.h>

#include "logging/english.h"
#include "maker_server_fixture.h"
#include "setup/http_client.h"
#include "setup/server_answer.h"

namespace qf {
namespace {

using testing_support::ScriptedServer;
using testing_support::VersionAnswer;

HttpGetRequest LocalGet(uint16_t port, TextView path, bool follow = true) {
    HttpGetRequest get;
    get.host = u"127.0.0.1";
    get.port = port;
    get.path = Text(path);
    get.userAgent = u"Agent/1";
    get.language = u"de";
    get.followRedirects = follow;
    get.timeoutMs = 5000;
    return get;
}

TEST(HttpGetText, SendsTheRequestLineAndHeadersAndReadsAnAnswerSentInPieces) {
    // A server that sends its answer in three pieces with pauses: read whole, not one receive.
    const std::string answer = VersionAnswer("[No_Updates_Are_Available]");
    // The answer is sent in pieces of 9 bytes, 40 bytes and the rest, 150 ms apart, so a client
    // that stopped after one receive would get only part of it.
    ScriptedServer server({{answer.substr(0, 9), answer.substr(9, 40), answer.substr(49)}}, 150);
    // A path of only spaces is sent as "/", as the recorded request line shows.
    const Text got = HttpGetText(LocalGet(server.port(), u"  "));
    EXPECT_EQ(TextToUtf8(got), answer);
    ASSERT_EQ(server.Requests().size(), 1u);
    // The request carries exactly Host, User-Agent, Accept-Language and Connection: close, in that
    // order, ended by a blank line.
    EXPECT_EQ(server.Requests()[0],
              "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: Agent/1\r\n"
              "Accept-Language: de\r\nConnection: close\r\n\r\n");
}

TEST(HttpGetText, FollowsOneRedirectToThePathOnTheSameServer) {
    // Two connections are scripted: the first answers with an absolute Location on the same host,
    // the second with another redirect. Only one redirect is followed, so the second 302 is what
    // comes back.
    ScriptedServer server({{"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/moved/here\r\n\r\n"},
                           {"HTTP/1.1 302 Found\r\nLocation: /again\r\n\r\n"}});
    const Text got = HttpGetText(LocalGet(server.port(), u"/VersionCheck/"));
    EXPECT_EQ(AnswerStatus(got), u"302");
    EXPECT_NE(got.find(u"/again"), Text::npos);  // the second redirect is the answer
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The host is taken off the Location, and only its path is requested on the same port.
    EXPECT_TRUE(requests[1].starts_with("GET /moved/here HTTP/1.1\r\n")) << requests[1];
}

TEST(HttpGetText, CutsAnAnswerAtTheLimitAndFailsWithoutAServer) {
    // A 30000-byte body makes the answer longer than the limit, and the result holds exactly
    // kHttpAnswerLimit characters.
    ScriptedServer server({{"HTTP/1.1 200 OK\r\n\r\n" + std::string(30000, 'x')}});
    EXPECT_EQ(HttpGetText(LocalGet(server.port(), u"/")).size(), kHttpAnswerLimit);

    // A server with no answers accepts no connection and is destroyed at the end of this scope, so
    // nothing listens on its port afterwards.
    const uint16_t closedPort = [] {
        ScriptedServer gone({});
        return gone.port();
    }();
    EXPECT_TRUE(HttpGetText(LocalGet(closedPort, u"/")).starts_with(u"Error"));
    // The length check comes before any connect: the port is closed, yet the answer names the
    // over-long path.
    EXPECT_EQ(HttpGetText(LocalGet(closedPort, Text(kHttpPathLimit, u'a'))),
              u"Error: The file path is too long.");
}

TEST(RedirectPath, TakesTheHostOffInEitherSchemeAndAnyCase) {
    const struct {
        TextView answer;
        std::optional<Text> path;
    } cases[] = {
        {u"HTTP/1.1 301 Moved\r\nLocation: HTTP://Example.org/a\r\n\r\n", u"/a"},
        {u"HTTP/1.1 303 See\r\nLocation:  https://example.org/b?c\t\r\n", u"/b?c"},
        {u"HTTP/1.1 302 Found\r\nLocation: http://other.org/x\r\n\r\n", u"http://other.org/x"},
        {u"HTTP/1.1 200 OK\r\nLocation: /x\r\n\r\n", std::nullopt},
        {u"HTTP/1.1 3", std::nullopt},
    };
    // The Location's host is removed when it matches in any letter case under either scheme, and
    // the spaces and tab around it are dropped. A different host keeps the whole URL, while a
    // non-3xx status or a cut-off status line gives no path.
    for (const auto& c : cases) EXPECT_EQ(RedirectPath(c.answer, u"example.org"), c.path);
}

TEST(ServerAnswer, SpansAndPercentEncoding) {
    const Text answer = u"<span id=\"StatusText\" class=\"s\">One<br />Two</span><span id=\"X\">";
    // A <br /> becomes CRLF, and attributes after the id are allowed.
    EXPECT_EQ(ExtractSpanText(answer, u"StatusText"), u"One\r\nTwo");
    // A span that is missing and one that is never closed both give empty text.
    EXPECT_EQ(ExtractSpanText(answer, u"ClientIP"), u"");
    EXPECT_EQ(ExtractSpanText(answer, u"X"), u"");  // never closed
    EXPECT_EQ(PercentEncodeUtf8(u"a b"), u"a%20b");
    // Non-ASCII characters are encoded from their UTF-8 bytes, é as %C3%A9 and 中 as %E4%B8%AD; "-"
    // is encoded too, while letters and digits are not.
    EXPECT_EQ(PercentEncodeUtf8(u"Zé9-\u4e2d"), u"Z%C3%A99%2D%E4%B8%AD");
}

class ServerQueryTest : public ::testing::Test {
  protected:
    // Titles and texts are compared in English, so the English catalog is loaded first.
    void SetUp() override { testing::LoadEnglish(texts_); }
    ServerQueryRequest Request(uint16_t port, bool silent, bool updatesPage = true) {
        ServerQueryRequest request;
        request.server.Host = u"127.0.0.1";
        request.server.Port = port;
        request.userAgent = VersionCheckUserAgent();
        request.language = u"en";
        request.silent = silent;
        request.offerUpdatesPage = updatesPage;
        request.timeoutMs = 5000;
        return request;
    }
    TextCatalog texts_;
    ServerStatus status_;
};

TEST_F(ServerQueryTest, AnswersDecideTheBoxTheTitleAndTheUpdatesFlag) {
    // With updates offered and available, a question box shows the status text before its marker.
    // When the updates page is not offered, nothing is shown and the flag stays false. A silent
    // no-updates answer shows nothing but still records its title as the last message. Unknown
    // text, a 404 and an answer too short to hold a status each give an Okay box.
    const struct {
        std::string answer;
        bool silent;
        bool updatesPage;
        ServerBox box;
        TextView title;
        TextView text;
        bool updates;
    } cases[] = {
        {VersionAnswer("New: 2.1<br />[Updates_Are_Available]<!---->"), true, true,
         ServerBox::UpdatesQuestion, u"Updates are available", u"New: 2.1\r\n", true},
        {VersionAnswer("[Updates_Are_Available]"), true, false, ServerBox::None, u"", u"", false},
        {VersionAnswer("Latest.[No_Updates_Are_Available]"), false, true, ServerBox::Okay,
         u"No updates are available", u"Latest.", false},
        {VersionAnswer("[No_Updates_Are_Available]"), true, true, ServerBox::None,
         u"No updates are available", u"", false},
        {VersionAnswer("Hello"), false, true, ServerBox::Okay, u"Server response not understood",
         u"Hello", false},
        {"HTTP/1.1 404 Not Found\r\n\r\n", false, true, ServerBox::Okay, u"An error occurred",
         u"The version checker was not found by the server.", false},
        // Eleven characters carry no status: an error.
        {"HTTP/1.1 20", false, true, ServerBox::Okay, u"An error occurred",
         u"An error occurred while trying to check the version.\r\n\r\nHTTP/1.1 20", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // The flag starts opposite to the expected result, so each case proves that the query
        // writes it.
        status_.UpdatesAvailable = !c.updates;  // every check starts by clearing it
        ScriptedServer server({{c.answer}});
        const ServerQueryOutcome outcome =
            ServerQuery(Request(server.port(), c.silent, c.updatesPage), texts_, status_);
        EXPECT_EQ(outcome.box, c.box);
        if (c.box != ServerBox::None) {
            EXPECT_EQ(outcome.title, c.title);
            EXPECT_EQ(outcome.text, c.text);
        }
        EXPECT_EQ(status_.UpdatesAvailable.load(), c.updates);
        // Silent outcomes show no box, so their title is read from the status's last message
        // instead.
        if (c.box == ServerBox::None && !c.title.empty()) {
            EXPECT_EQ(status_.LastMessage().title, c.title);
        }
    }
}

TEST_F(ServerQueryTest, LearnsThePublicAddressAndNamesTheSystemInTheUserAgent) {
    ScriptedServer server({{VersionAnswer("[No_Updates_Are_Available]", "198.51.100.7")}});
    ServerQuery(Request(server.port(), true), texts_, status_);
    // The ClientIP span of the answer becomes the public address.
    EXPECT_EQ(status_.PublicAddress(), u"198.51.100.7");
    const std::string request = server.Requests().at(0);
    EXPECT_NE(request.find("GET /VersionCheck/ HTTP/1.1\r\n"), std::string::npos);
    // The version-check agent names the program and its version, then X11 and Linux; only this
    // start of it is checked.
    EXPECT_NE(request.find("User-Agent: Quillmark-Ferrox/2.0.2 (X11; Linux "), std::string::npos)
        << request;
    EXPECT_NE(request.find("Accept-Language: en\r\n"), std::string::npos);
}

TEST_F(ServerQueryTest, FeedbackIsSentPercentEncodedAndTheServersWordsComeBack) {
    // Two connections are scripted: the first thanks the sender and the second fails with status
    // 500.
    ScriptedServer server({{VersionAnswer("Thank you!")}, {"HTTP/1.1 500 Oops\r\n\r\n"}});
    MakerServerSettings maker{u"127.0.0.1", server.port(), u""};
    // The comment "a bé" goes into the query string percent-encoded from UTF-8: the space becomes
    // %20 and é becomes %C3%A9.
    const FeedbackOutcome sent = SendFeedback(maker, u"a bé", u"en", texts_, 5000);
    EXPECT_TRUE(sent.accepted);
    EXPECT_EQ(sent.title, u"Server response");
    EXPECT_EQ(sent.text, u"Thank you!");
    // The feedback agent ends after the version, without the system part that the version check's
    // agent carries.
    EXPECT_TRUE(server.Requests().at(0).starts_with(
        "GET /Feedback/?Comment=a%20b%C3%A9 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "User-Agent: Quillmark-Ferrox/2.0.2\r\n"));

    const FeedbackOutcome refused = SendFeedback(maker, u"x", u"en", texts_, 5000);
    EXPECT_FALSE(refused.accepted);
    EXPECT_TRUE(
        refused.text.starts_with(u"An error occurred while attempting to connect to the server:"));
    // The refusal text ends with the server's status line after a blank line.
    EXPECT_NE(refused.text.find(u"\r\n\r\nHTTP/1.1 500 Oops"), Text::npos);
}

}  // namespace
}  // namespace qf

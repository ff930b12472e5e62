// The request head parser and the stream splitter, on byte buffers.

#include "web/request_head.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

// The buffer holds two whole heads and the start of a third. Each FindHeadEnd result is used as
// the offset where the next request begins: the head is the bytes before it, and the search starts
// again on the bytes after it.
TEST(RequestHeadTest, TwoPipelinedRequestsInOneBufferSplitAtTheirBlankLines) {
    const std::string packet =
        "GET /one HTTP/1.1\r\nHost: a\r\n\r\nGET /two HTTP/1.1\r\nHost: a\r\n\r\nGET /thr";
    // FindHeadEnd gives an optional offset, and it is dereferenced without a check here because
    // the packet surely holds a blank line.
    const size_t first = *FindHeadEnd(packet);
    EXPECT_EQ(ParseRequestHead(packet.substr(0, first)).path, u"/one");
    const std::string rest = packet.substr(first);
    const size_t second = *FindHeadEnd(rest);
    EXPECT_EQ(ParseRequestHead(rest.substr(0, second)).path, u"/two");
    // "GET /thr" has no blank line yet, so FindHeadEnd gives an empty optional and a reader must
    // wait for more bytes rather than parse it.
    EXPECT_FALSE(FindHeadEnd(rest.substr(second)));
}

// Spaces and tabs before the method are skipped, but the method name must match case for case, so
// "get" is UnknownMethod. A head cut off inside or just after its target reports
// UnterminatedTarget and keeps the method it already read. In the last case the PUT reports
// TransferEncoding rather than UnknownMethod, so a body-framing problem outranks an unknown
// method.
TEST(RequestHeadTest, MethodsAreComparedExactlyAndTargetsMustEnd) {
    const struct {
        const char* head;
        HeadProblem problem;
        Method method;
    } cases[] = {
        {"GET / HTTP/1.1\r\n\r\n", HeadProblem::None, Method::Get},
        {"HEAD / HTTP/1.1\r\n\r\n", HeadProblem::None, Method::Head},
        {"POST / HTTP/1.1\r\n\r\n", HeadProblem::None, Method::Post},
        {" \t GET / HTTP/1.1\r\n\r\n", HeadProblem::None, Method::Get},
        {"get / HTTP/1.1\r\n\r\n", HeadProblem::UnknownMethod, Method::Other},
        {"PUT / HTTP/1.1\r\n\r\n", HeadProblem::UnknownMethod, Method::Other},
        {"GET", HeadProblem::UnterminatedTarget, Method::Get},
        {"GET /no-end", HeadProblem::UnterminatedTarget, Method::Get},
        {"GET    ", HeadProblem::UnterminatedTarget, Method::Get},
        {"", HeadProblem::UnknownMethod, Method::Other},
        // The framing of a body still decides whether anything after it is read.
        {"PUT / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", HeadProblem::TransferEncoding,
         Method::Other},
    };
    // Each head is streamed into the failure message so a failing case can be told apart.
    for (const auto& c : cases) {
        const RequestHead head = ParseRequestHead(c.head);
        EXPECT_EQ(head.problem, c.problem) << c.head;
        EXPECT_EQ(head.method, c.method) << c.head;
    }
}

TEST(RequestHeadTest, TargetIsDecodedThenSplitAtTheFirstQuestionMark) {
    const struct {
        const char* target;
        const char* agent;
        std::u16string path;
        std::u16string query;
    } cases[] = {
        {"/a%20b?x=1&y=%3F", "curl/7.88", u"/a b", u"x=1&y=?"},
        {"/caf%C3%A9", "Mozilla/5.0", u"/caf\u00e9", u""},
        {"/%3Fnot-a-query?q", "", u"/", u"not-a-query?q"},
        // Old browsers' UTF-8 escape pairs are read as Latin-1.
        {"/caf%C3%A9", "Mozilla/4.0 (compatible; MSIE 6.0)", u"/caf\uFFFD", u""},
        {"/bad%FF", "", u"/bad\uFFFD", u""},
    };
    // Each target is wrapped into a whole GET head with its User-Agent, because the decoding
    // depends on the agent.
    for (const auto& c : cases) {
        const RequestHead head = ParseRequestHead(
            std::string("GET ") + c.target + " HTTP/1.1\r\nUser-Agent: " + c.agent + "\r\n\r\n");
        EXPECT_EQ(head.rawTarget, c.target);
        EXPECT_EQ(head.path, c.path) << c.target;
        EXPECT_EQ(head.query, c.query) << c.target;
    }
}

// A carriage return or a NUL ends the target, so the text after it never becomes the target or a
// header line.
TEST(RequestHeadTest, ATargetEndsAtControlCharactersSoNoHeaderCanHideInIt) {
    const RequestHead head = ParseRequestHead("GET /a\rSet-Cookie: x HTTP/1.1\r\n\r\n");
    EXPECT_EQ(head.rawTarget, "/a");
    // The explicit length keeps the bytes after the embedded NUL, which a plain C string would
    // drop.
    const RequestHead withNul = ParseRequestHead(std::string("GET /b\0c HTTP/1.1\r\n\r\n", 22));
    EXPECT_EQ(withNul.rawTarget, "/b");
}

// Header names are matched without regard to case ("HOST", "content-length"). Leading spaces and
// tabs are trimmed from values, and the value's own case is kept. A value ends at an embedded NUL,
// so "agent\0hidden" gives "agent".
TEST(RequestHeadTest, HeadersAreFoundByLowercaseNameAfterALineFeed) {
    static const char kText[] =
        "POST /x HTTP/1.1\r\nHOST:  Example.COM:8060\r\nConnection: Keep-Alive\r\n"
        "content-length:\t42\r\nContent-Type: multipart/form-data;  boundary=abc\r\n"
        "User-Agent: agent\0hidden\r\nAuthorization: Digest a=b\r\n\r\n";
    // sizeof kText - 1 drops only the literal's terminator and keeps the NUL inside the User-Agent
    // line.
    const RequestHead head = ParseRequestHead(std::string(kText, sizeof kText - 1));
    EXPECT_EQ(head.host, "Example.COM:8060");
    EXPECT_TRUE(head.keepAlive);
    EXPECT_EQ(head.contentLength, 42);
    EXPECT_EQ(head.userAgent, "agent");
    EXPECT_EQ(head.authorization, "Digest a=b");
    EXPECT_TRUE(IsMultipartContentType(head.contentType));
    // The boundary is still found after the two spaces that follow the semicolon.
    EXPECT_EQ(MultipartBoundary(head.contentType), "abc");

    const RequestHead bare = ParseRequestHead("GET / HTTP/1.1\r\n\r\n");
    EXPECT_FALSE(bare.keepAlive);  // no Connection header counts as close
    // -1 marks a head with no Content-Length at all, which is distinct from an explicit 0.
    EXPECT_EQ(bare.contentLength, -1);
}

// A body framed one way here and another way by a proxy or a second reading would let a
// request hide inside it: every head whose framing is not one plain length is refused.
TEST(RequestHeadTest, HeadsThatFrameTheirBodyAmbiguouslyAreRefused) {
    // Each row gives the header lines placed between the request line and the blank line, the
    // expected problem, and the length. The length is checked only when no problem is expected.
    const struct {
        const char* headers;
        HeadProblem problem;
        int32_t length;
    } cases[] = {
        {"Content-Length: 0\r\n", HeadProblem::None, 0},
        {"Content-Length: \t 7 \r\n", HeadProblem::None, 7},
        {"X-A: b\r\n", HeadProblem::None, -1},
        {"Content-Length: 5\r\nContent-Length: 40\r\n", HeadProblem::RepeatedLength, -1},
        {"Content-Length: 5\r\ncontent-LENGTH: 5\r\n", HeadProblem::RepeatedLength, -1},
        {"Content-Length: 5, 5\r\n", HeadProblem::BadLength, -1},
        {"Content-Length: -5\r\n", HeadProblem::BadLength, -1},
        {"Content-Length: +5\r\n", HeadProblem::BadLength, -1},
        {"Content-Length: 5x\r\n", HeadProblem::BadLength, -1},
        {"Content-Length: 99999999999\r\n", HeadProblem::BadLength, -1},
        {"Content-Length:\r\n", HeadProblem::BadLength, -1},
        {"Transfer-Encoding: chunked\r\nContent-Length: 4\r\n", HeadProblem::TransferEncoding, -1},
        {"transfer-encoding: identity\r\n", HeadProblem::TransferEncoding, -1},
        {"Content-Length : 5\r\n", HeadProblem::BadHeaderLine, -1},
        {"Transfer-Encoding\t: chunked\r\n", HeadProblem::BadHeaderLine, -1},
        {"X-A: b\r\n Content-Length: 5\r\n", HeadProblem::BadHeaderLine, -1},
        {"X-A: b\rContent-Length: 5\r\n", HeadProblem::BadHeaderLine, -1},
        {"no colon\r\n", HeadProblem::BadHeaderLine, -1},
        {": empty name\r\n", HeadProblem::BadHeaderLine, -1},
    };
    // Bytes after the blank line are present in every case, so none of the results depend on the
    // head being the end of the buffer.
    for (const auto& c : cases) {
        const RequestHead head =
            ParseRequestHead(std::string("POST / HTTP/1.1\r\n") + c.headers + "\r\nbody");
        EXPECT_EQ(head.problem, c.problem) << c.headers;
        if (c.problem == HeadProblem::None) EXPECT_EQ(head.contentLength, c.length) << c.headers;
    }
}

// Only "HTTP/1.0" and "HTTP/1.1" pass. Well-formed other versions give UnsupportedVersion, while a
// wrong or lowercase protocol name, extra text or a trailing space, a two-digit or missing minor
// number, a missing version, a tab separator or a bare CR give BadVersion.
TEST(RequestHeadTest, OnlyHttp10And11AreSpoken) {
    const struct {
        const char* line;
        HeadProblem problem;
    } cases[] = {
        {"GET / HTTP/1.1", HeadProblem::None},
        {"GET / HTTP/1.0", HeadProblem::None},
        {"GET / HTTP/9.9", HeadProblem::UnsupportedVersion},
        {"GET / HTTP/2.0", HeadProblem::UnsupportedVersion},
        {"GET / HTTP/0.9", HeadProblem::UnsupportedVersion},
        {"GET / HTTX/1.1", HeadProblem::BadVersion},
        {"GET / http/1.1", HeadProblem::BadVersion},
        {"GET / HTTP/1.1 extra", HeadProblem::BadVersion},
        {"GET / HTTP/1.1 ", HeadProblem::BadVersion},
        {"GET / HTTP/1.10", HeadProblem::BadVersion},
        {"GET / HTTP/1", HeadProblem::BadVersion},
        {"GET /", HeadProblem::BadVersion},
        {"GET / ", HeadProblem::BadVersion},
        {"GET /\tHTTP/1.1", HeadProblem::BadVersion},
        {"GET / HTTP/1.1\rX-A: b", HeadProblem::BadVersion},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseRequestHead(std::string(c.line) + "\r\nHost: a\r\n\r\n").problem, c.problem)
            << c.line;
}

TEST(RequestHeadTest, HostFormsForPagesAndForTheHostCheck) {
    EXPECT_EQ(HandlerHostText("WWW.Example.com:8060"), u"example.com");
    EXPECT_EQ(HostWithoutPort("[::1]:8060"), "::1");
    EXPECT_EQ(HostWithoutPort("[::1"), "::1");
    EXPECT_EQ(HostWithoutPort("127.0.0.1:80"), "127.0.0.1");
    EXPECT_EQ(HostWithoutPort("name"), "name");
}

}  // namespace
}  // namespace qf

// Digest credentials and stateless nonces, checked on header texts.

#include "web/digest.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

// Checks Digest authentication as a browser sends it. Client builds the header from its user,
// password, method, uri, nonce, nc and cnonce, and DigestTest runs CheckDigest on that header at a
// chosen time and client address with fixed secrets. MakeNonce ties a nonce to its issue time, the
// client address and the secrets. CheckDigest reports a nonce as stale when it is too old, issued
// to another address, cut short, altered or made with other secrets, and keeps this apart from a
// wrong response checksum. Further tests cover the stored password hash, parameter parsing, the
// server's rspauth proof and the two 401 challenges.
constexpr uint32_t kNow = 1'800'000'000;
constexpr std::string_view kClient = "192.0.2.7";

// Both 16-byte arrays are filled from the seed, so different seeds stand for different server
// instances.
DigestSecrets Secrets(uint8_t seed) {
    DigestSecrets secrets;
    for (size_t i = 0; i < 16; ++i) {
        secrets.nonceSecret[i] = uint8_t(seed + i);
        secrets.opaqueValue[i] = uint8_t(seed * 3 + i);
    }
    return secrets;
}

// What a browser sends: RFC 2617 with qop "auth".
struct Client {
    std::string user;
    std::string password = "secret";
    std::string method = "GET";
    std::string uri = "/ClientInfo/";
    std::string nonce;
    std::string nc = "00000001";
    std::string cnonce = "0a4f113b";

    // The user name defaults to empty, which is what the stored hash expects, since hash_ is
    // computed over an empty user name.
    std::string Header() const {
        const std::string ha1 = Md5Hex(user + ":" + std::string(kRealm) + ":" + password);
        const std::string ha2 = Md5Hex(method + ":" + uri);
        const std::string response =
            Md5Hex(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":auth:" + ha2);
        return "Digest username=\"" + user + "\", realm=\"" + std::string(kRealm) + "\", nonce=\"" +
               nonce + "\", uri=\"" + uri + "\", qop=auth, nc=" + nc + ", cnonce=\"" + cnonce +
               "\", response=\"" + response + "\"";
    }
};

class DigestTest : public ::testing::Test {
  protected:
    // target is the request's own path, passed separately from client.uri, so tests can make the
    // two differ.
    DigestOutcome Check(const Client& client, std::string_view target, uint32_t now = kNow,
                        std::string_view address = kClient) {
        const std::string header = client.Header();
        return CheckDigest({client.method, target, header, address, now}, hash_, secrets_).outcome;
    }
    Client FreshClient() {
        Client client;
        client.nonce = MakeNonce(kNow, kClient, secrets_);
        return client;
    }

    const DigestSecrets secrets_ = Secrets(1);
    // Uppercase hex MD5 over an empty user name, the realm and the password.
    const std::string hash_ = TextToUtf8(AccessPasswordHashOf(u"secret"));
};

TEST_F(DigestTest, Md5AndTheStoredPasswordForm) {
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(hash_,
              "CAD939130545A6B27ED780DFC8AB8FFF");  // MD5 of ":Quillmark-Ferrox:secret", uppercase
    // The password is hashed as UTF-8.
    Text expected = AsciiText(Md5Hex(":Quillmark-Ferrox:p\xc3\xa4ss"));
    // Md5Hex gives lowercase digits while the stored form is uppercase, so a to f are shifted down
    // by 32.
    for (char16_t& c : expected) c = c >= u'a' && c <= u'f' ? char16_t(c - 32) : c;
    EXPECT_EQ(AccessPasswordHashOf(u"p\u00e4ss"), expected);
    // An empty password gives an empty hash, not a hash of the realm alone.
    EXPECT_EQ(AccessPasswordHashOf(u""), u"");
}

TEST_F(DigestTest, AFreshNonceIsAcceptedAnyNumberOfTimes) {
    const Client client = FreshClient();
    // The cut-nonce case shows that 39 characters are refused.
    EXPECT_EQ(client.nonce.size(), 40u);
    EXPECT_EQ(Check(client, "/ClientInfo/"), DigestOutcome::Accepted);
    // A nonce is still accepted 300 seconds after issue; 301 seconds is stale.
    EXPECT_EQ(Check(client, "/ClientInfo/", kNow + 300), DigestOutcome::Accepted);
}

TEST_F(DigestTest, RefusalsAndTheirKinds) {
    Client wrongPassword = FreshClient();
    wrongPassword.password = "guess";
    Client withUser = FreshClient();
    withUser.user = "admin";
    Client otherPath = FreshClient();
    otherPath.uri = "/Other/";
    Client otherQuery = FreshClient();
    otherQuery.uri = "/ClientInfo/?b=2";
    Client cutNonce = FreshClient();
    cutNonce.nonce.pop_back();
    Client forgedTime = FreshClient();
    // Switches the first character between F and E, so it always differs from the issued one.
    forgedTime.nonce[0] = forgedTime.nonce[0] == 'F' ? 'E' : 'F';
    // Only the part before ? is compared between uri and target, so a different query still
    // passes. A wrong password, a user name or a different path fails the checksum, while any
    // fault in the nonce reads as stale.
    const struct {
        const char* name;
        const Client& client;
        const char* target;
        uint32_t now;
        std::string_view address;
        DigestOutcome outcome;
    } cases[] = {
        {"wrong password", wrongPassword, "/ClientInfo/", kNow, kClient,
         DigestOutcome::BadChecksum},
        {"user name", withUser, "/ClientInfo/", kNow, kClient, DigestOutcome::BadChecksum},
        {"uri names another path", otherPath, "/ClientInfo/", kNow, kClient,
         DigestOutcome::BadChecksum},
        {"differs only after ?", otherQuery, "/ClientInfo/?a=1", kNow, kClient,
         DigestOutcome::Accepted},
        {"301 seconds old", FreshClient(), "/ClientInfo/", kNow + 301, kClient,
         DigestOutcome::StaleNonce},
        {"another client's nonce", FreshClient(), "/ClientInfo/", kNow, "192.0.2.8",
         DigestOutcome::StaleNonce},
        {"39 characters", cutNonce, "/ClientInfo/", kNow, kClient, DigestOutcome::StaleNonce},
        {"issue time changed", forgedTime, "/ClientInfo/", kNow, kClient,
         DigestOutcome::StaleNonce},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Check(c.client, c.target, c.now, c.address), c.outcome) << c.name;
}

TEST_F(DigestTest, NoncesOfAnotherInstanceAreStale) {
    Client client;
    // A nonce made with seed 99's secrets fails against seed 1's, as if it came from another
    // instance.
    client.nonce = MakeNonce(kNow, kClient, Secrets(99));
    EXPECT_EQ(Check(client, "/ClientInfo/"), DigestOutcome::StaleNonce);
}

TEST_F(DigestTest, MissingOrBlankCredentialsAndTheOldDigestForm) {
    EXPECT_EQ(CheckDigest({"GET", "/", "", kClient, kNow}, hash_, secrets_).outcome,
              DigestOutcome::NoCredentials);
    EXPECT_EQ(CheckDigest({"GET", "/", " \t\r\n", kClient, kNow}, hash_, secrets_).outcome,
              DigestOutcome::NoCredentials);
    // Without qop, nc and cnonce the expected value still holds the three empty fields.
    const std::string nonce = MakeNonce(kNow, kClient, secrets_);
    const std::string ha1 = Md5Hex(":" + std::string(kRealm) + ":secret");
    const std::string old = "Digest username=\"\", nonce=\"" + nonce +
                            "\", uri=\"/\", response=\"" +
                            Md5Hex(ha1 + ":" + nonce + ":" + Md5Hex("GET:/")) + "\"";
    // Without qop, the response omits nc and cnonce, so it cannot match the server's value, and
    // the result is BadChecksum rather than stale.
    EXPECT_EQ(CheckDigest({"GET", "/", old, kClient, kNow}, hash_, secrets_).outcome,
              DigestOutcome::BadChecksum);
}

// Names match regardless of case and only where a parameter starts, so NONCE is found and cnonce
// is not taken for nonce. A quoted value may hold commas, an unquoted one ends at a comma or
// space, and an unterminated quote runs to the end.
TEST_F(DigestTest, ParametersAreReadWhereTheyStart) {
    const std::string header =
        "Digest cnonce=\"c1\", NONCE=\"n, 1\", uri=/a?b=1,nc=00000002 ,qop=auth";
    EXPECT_EQ(ReadDigestParameter(header, "nonce"), "n, 1");
    EXPECT_EQ(ReadDigestParameter(header, "cnonce"), "c1");
    EXPECT_EQ(ReadDigestParameter(header, "uri"), "/a?b=1");
    EXPECT_EQ(ReadDigestParameter(header, "nc"), "00000002");
    EXPECT_EQ(ReadDigestParameter(header, "qop"), "auth");
    EXPECT_EQ(ReadDigestParameter(header, "response"), "");
    EXPECT_EQ(ReadDigestParameter("Digest nc\t=\t\"x", "nc"), "x");
}

TEST_F(DigestTest, AcceptedCredentialsGiveTheServersOwnProof) {
    const Client client = FreshClient();
    const std::string header = client.Header();
    const DigestCheck check =
        CheckDigest({"GET", "/ClientInfo/", header, kClient, kNow}, hash_, secrets_);
    ASSERT_EQ(check.outcome, DigestOutcome::Accepted);
    const std::string ha1 = Md5Hex(":" + std::string(kRealm) + ":secret");
    const std::string rspauth =
        Md5Hex(ha1 + ":" + client.nonce + ":00000001:0a4f113b:auth:" + Md5Hex(":/ClientInfo/"));
    EXPECT_EQ(check.authenticationInfo, "nextnonce=\"" + MakeNonce(kNow, kClient, secrets_) +
                                            "\", qop=auth, rspauth=\"" + rspauth +
                                            "\", cnonce=\"0a4f113b\", nc=00000001");
}

// A missing credential gets a plain challenge, while StaleNonce adds stale="true" so a browser may
// retry with the new nonce without asking the user again. A false last argument leaves the body
// out, as for HEAD.
TEST_F(DigestTest, TheTwoChallengeForms) {
    const std::string nonce = MakeNonce(kNow, kClient, secrets_);
    const std::string first =
        UnauthorizedResponse(DigestOutcome::NoCredentials, "DATE", nonce, secrets_, true);
    EXPECT_EQ(first.rfind("HTTP/1.1 401 Unauthorized\r\nDate: DATE\r\nWWW-Authenticate: Digest "
                          "realm=\"Quillmark-Ferrox\", nonce=\"" +
                              nonce + "\", opaque=\"" + OpaqueText(secrets_) +
                              "\", algorithm=\"MD5\", qop=\"auth\"\r\nServer: Quillmark-Ferrox\r\n",
                          0),
              0u)
        << first;
    EXPECT_NE(first.find("Connection: close\r\n"), std::string::npos);
    EXPECT_NE(first.find("This server could not verify"), std::string::npos);
    const std::string stale =
        UnauthorizedResponse(DigestOutcome::StaleNonce, "DATE", nonce, secrets_, false);
    EXPECT_NE(stale.find("qop=\"auth\", stale=\"true\"\r\n"), std::string::npos);
    EXPECT_EQ(stale.substr(stale.size() - 4), "\r\n\r\n");  // HEAD: no body
    EXPECT_EQ(UnauthorizedResponse(DigestOutcome::BadChecksum, "D", nonce, secrets_, true)
                  .rfind("HTTP/1.1 401 Unauthorised\r\n", 0),
              0u);
}

}  // namespace
}  // namespace qf

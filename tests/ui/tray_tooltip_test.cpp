/*
 * Checks how the tray icon's tooltip is put together. WebInterfaceURL turns the web interface
 * settings into a browsable address. TrayTooltip starts with the program's name and adds the URL
 * and the public address as further lines while each is non-empty and the whole still fits.
 */
#include "ui/tray_tooltip.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

TEST(TrayTooltipTest, WebInterfaceURLNamesAReachableHost) {
    // Wildcard and empty listening addresses become localhost, and an IPv6 address is bracketed
    // before the port.
    const struct {
        TextView listeningAddress;
        uint16_t port;
        TextView url;
    } cases[] = {
        {u"127.0.0.1", 8060, u"http://127.0.0.1:8060/"},
        {u"0.0.0.0", 80, u"http://localhost:80/"},
        {u"", 8060, u"http://localhost:8060/"},
        {u"::1", 8061, u"http://[::1]:8061/"},
    };
    for (const auto& c : cases) {
        WebInterfaceSettings settings;
        settings.ListeningAddress = Text(c.listeningAddress);
        settings.ListeningPort = c.port;
        EXPECT_EQ(WebInterfaceURL(settings), c.url) << TextToUtf8(c.listeningAddress);
    }
}

TEST(TrayTooltipTest, TheAddressesFollowTheNameWhileTheyAreKnownAndFit) {
    // Built to 7 + 100 + 6 = 113 characters for the last case.
    const Text longURL = u"http://" + Text(100, u'h') + u":8060/";
    const struct {
        Text webURL;
        TextView publicAddress;
        Text tooltip;
    } cases[] = {
        {u"", u"", u"Quillmark Ferrox"},
        {u"http://127.0.0.1:8060/", u"", u"Quillmark Ferrox\nhttp://127.0.0.1:8060/"},
        {u"", u"203.0.113.9", u"Quillmark Ferrox\n203.0.113.9"},
        {u"http://127.0.0.1:8060/", u"203.0.113.9",
         u"Quillmark Ferrox\nhttp://127.0.0.1:8060/\n203.0.113.9"},
        // 16 + 1 + 113 characters already: the public address would not fit.
        {longURL, u"203.0.113.9", u"Quillmark Ferrox\n" + longURL},
    };
    // On failure the case is named by its web URL, converted to UTF-8.
    for (const auto& c : cases)
        EXPECT_EQ(TrayTooltip(c.webURL, c.publicAddress), c.tooltip) << TextToUtf8(c.webURL);
}

}  // namespace
}  // namespace qf

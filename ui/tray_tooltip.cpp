#include "ui/tray_tooltip.h"

#include "config/product.h"
#include "config/value_codecs.h"

namespace qf {
namespace {

// Tray tooltips are cut at 127 characters on some desktops: the public address is left out
// rather than cut.
constexpr size_t kTooltipWithAddressBelow = 126;

}  // namespace

Text WebInterfaceURL(const WebInterfaceSettings& settings) {
    Text address = settings.ListeningAddress;
    if (address == u"0.0.0.0" || address.empty()) address = u"localhost";
    if (address.find(u':') != Text::npos) address = u"[" + address + u"]";
    return u"http://" + address + u":" + FormatIntegerText(settings.ListeningPort) + u"/";
}

Text TrayTooltip(TextView webURL, TextView publicAddress) {
    Text tooltip(kProductName);
    if (!webURL.empty()) tooltip += u"\n" + Text(webURL);
    if (!publicAddress.empty() && tooltip.size() + publicAddress.size() < kTooltipWithAddressBelow)
        tooltip += u"\n" + Text(publicAddress);
    return tooltip;
}

}  // namespace qf

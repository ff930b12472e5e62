/*
 * Tests how the PFO options page reads its form into PFOOptionsValues and how WriteOptionsValues
 * turns those values into a PFOConfig. Read starts from default shown values, and Written writes
 * them into a new config, so each test can check the reading step, the writing step, or both.
 * Destination rows come in numbered fields; ApplyRowTools changes that list for Add and Remove
 * presses, and PressesOptionsTool tells tool buttons from Okay.
 */
#include "web/pfo_options_page.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

PFOOptionsValues Read(TextView form) { return ReadOptionsForm(form, {}); }

PFOConfig Written(TextView form) {
    PFOConfig config;
    WriteOptionsValues(Read(form), config);
    return config;
}

// Only the exact text "TCP" selects TCP; any other value, "tcp" included, gives UDP.
TEST(PFOOptionsFormReadingTest, ProtocolIsUDPUnlessExactlyTCP) {
    EXPECT_EQ(Read(u"Protocol=udp").protocol, Protocol::UDP);
    EXPECT_EQ(Read(u"Protocol=UDP").protocol, Protocol::UDP);
    EXPECT_EQ(Read(u"Protocol=tcp").protocol, Protocol::UDP);
    EXPECT_EQ(Read(u"Protocol=TCP").protocol, Protocol::TCP);
    EXPECT_EQ(Written(u"Protocol=udp").protocol, Protocol::UDP);
}

TEST(PFOOptionsFormReadingTest, FieldsMapOntoTheValues) {
    const PFOOptionsValues values = Read(
        u"LocalPort=80a80&LocalAddress=Other&LocalAddressSpecified=eth-name&RemoteAddress="
        u"http%3A%2F%2Fwww.example.com&RemotePort=443&OLAddress=0.0.0.0&OLAddressSpecified=x"
        u"&OLPort=-1&Bounce=Bounce&MaxSessions=12&UDPSessionTimeout=5&DisableTCPNagle="
        u"DisableTCPNagle&EnableTCPKeepAlive=on");
    // "80a80" and "-1" both read as kUnreadableNumber.
    EXPECT_EQ(values.localPort, kUnreadableNumber);
    EXPECT_EQ(values.localIP, u"eth-name");
    EXPECT_EQ(values.olAddress, u"0.0.0.0");
    EXPECT_EQ(values.olPort, kUnreadableNumber);
    EXPECT_TRUE(values.bounce);
    EXPECT_EQ(values.maxSessions, 12);
    EXPECT_EQ(values.udpSessionTimeout, 5);
    EXPECT_TRUE(values.advanced.TCP_NoDelay);
    EXPECT_FALSE(values.advanced.TCP_KeepAlive);  // a check box's value is its own name
    EXPECT_EQ(values.remoteHost, u"http://www.example.com");

    PFOConfig config;
    WriteOptionsValues(values, config);
    EXPECT_EQ(config.RemoteHost, u"www.example.com");
}

// Fields that are not on the form keep the values passed in as shown.
TEST(PFOOptionsFormReadingTest, WhatThePageDoesNotShowStays) {
    PFOOptionsValues shown;
    shown.enableIPFilter = true;
    shown.forwardICMPForUDP = true;
    const PFOOptionsValues values = ReadOptionsForm(u"LocalPort=1", shown);
    EXPECT_TRUE(values.enableIPFilter);
    EXPECT_TRUE(values.forwardICMPForUDP);
}

// A row is dropped only when its address is empty and its port is empty or 0. Without a count
// every numbered row is read, even past the gap at 3, so rows 0, 2 and 4 remain.
TEST(PFOOptionsFormReadingTest, EmptyDestinationRowsAreDropped) {
    const TextView form =
        u"RemoteAddress_0=a.example&RemotePort_0=53&RemoteAddress_1=&RemotePort_1=0"
        u"&RemoteAddress_2=&RemotePort_2=54&RemoteAddress_4=e.example&RemotePort_4=";
    const PFOConfig config = Written(form);
    ASSERT_EQ(config.ExtraRemoteDestinations.size(), 3u);
    EXPECT_EQ(config.ExtraRemoteDestinations[0].host, u"a.example");
    EXPECT_EQ(config.ExtraRemoteDestinations[1].port, 54);
    EXPECT_EQ(config.ExtraRemoteDestinations[2].host, u"e.example");

    // Rows the page counts stay while it is being edited, empty or not; Okay drops them.
    const Text counted = Text(form) + u"&DestinationCount=3";
    // The count limits reading to rows 0 to 2 and keeps the empty row 1; writing then drops it,
    // leaving 2.
    EXPECT_EQ(Read(counted).destinations.size(), 3u);
    EXPECT_EQ(Written(counted).ExtraRemoteDestinations.size(), 2u);
}

TEST(PFOOptionsFormReadingTest, RowToolsAddAndRemoveWithRenumbering) {
    const Text rows =
        u"DestinationCount=3&RemoteAddress_0=a&RemotePort_0=1&RemoteAddress_1=b&RemotePort_1=2"
        u"&RemoteAddress_2=c&RemotePort_2=3";
    // A Remove press is found either as an image click with .x/.y or as a plain button; the later
    // rows move down, so c becomes row 1 and keeps port 3.
    for (TextView press :
         {u"&RemoveDestination_1.x=7&RemoveDestination_1.y=9", u"&RemoveDestination_1=Remove"}) {
        const Text form = rows + Text(press);
        PFOOptionsValues values = Read(form);
        EXPECT_TRUE(PressesOptionsTool(form));
        ASSERT_TRUE(ApplyRowTools(form, values));
        ASSERT_EQ(values.destinations.size(), 2u);
        EXPECT_EQ(values.destinations[0].host, u"a");
        EXPECT_EQ(values.destinations[1].host, u"c");
        EXPECT_EQ(values.destinations[1].port, 3);
    }

    const Text add = rows + u"&AddDestination.x=3&AddDestination.y=4";
    PFOOptionsValues values = Read(add);
    ASSERT_TRUE(ApplyRowTools(add, values));
    // Add appends one empty row to the three.
    EXPECT_EQ(values.destinations.size(), 4u);

    const Text okay = rows + u"&Okay=Okay";
    // Okay is not a tool and leaves the rows alone, while Resolve and Refresh count as tools.
    EXPECT_FALSE(PressesOptionsTool(okay));
    EXPECT_FALSE(ApplyRowTools(okay, values));
    EXPECT_TRUE(PressesOptionsTool(u"ResolveRemoteAddress_2=Resolve"));
    EXPECT_TRUE(PressesOptionsTool(u"RefreshLocalAddresses=Refresh"));
}

TEST(PFOOptionsFormReadingTest, MultipartFormsReadTheSame) {
    const TextView form =
        u"--b\r\nContent-Disposition: form-data; name=\"Protocol\"\r\n\r\nudp\r\n"
        u"--b\r\nContent-Disposition: form-data; name=\"RemoteAddress_0\"\r\n\r\nx.example\r\n"
        u"--b\r\nContent-Disposition: form-data; name=\"RemotePort_0\"\r\n\r\n99\r\n"
        u"--b\r\nContent-Disposition: form-data; name=\"RemoveDestination_0.x\"\r\n\r\n4\r\n"
        u"--b--\r\n";
    PFOOptionsValues values = Read(form);
    EXPECT_EQ(values.protocol, Protocol::UDP);
    ASSERT_EQ(values.destinations.size(), 1u);
    EXPECT_EQ(values.destinations[0].port, 99);
    // The multipart Remove on row 0 takes out the only row, leaving none.
    ASSERT_TRUE(ApplyRowTools(form, values));
    EXPECT_TRUE(values.destinations.empty());
}

}  // namespace
}  // namespace qf

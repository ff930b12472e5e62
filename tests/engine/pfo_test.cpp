/*
 * Checks that a new PFO takes the engine's defaults, and that an editing copy owns range lists of
 * its own.
 */
#include <gtest/gtest.h>

#include "engine/engine_state.h"

namespace qf {
namespace {

TEST(PFOTest, NewPFOTakesTheDefaults) {
    EngineState engine;
    PFOPtr pfo = engine.pfos.CreateAndAppend(engine);
    EXPECT_EQ(pfo->config.protocol, Protocol::TCP);
    EXPECT_EQ(pfo->config.LocalIP, u"127.0.0.1");
    EXPECT_EQ(pfo->config.LocalPort, 8080);
    EXPECT_EQ(pfo->config.RemotePort, 80);
    EXPECT_EQ(pfo->config.MaxSessions, 100);
    EXPECT_EQ(pfo->config.UDPSessionTimeout, 60000);
    EXPECT_EQ(pfo->config.DTFIPInterval, 10000);
    EXPECT_EQ(pfo->DTFIPLastCheck, 666000);
    EXPECT_EQ(pfo->Status, PFOStatus::Stopped);
    EXPECT_FALSE(pfo->config.TCP_NoDelay);
    EXPECT_EQ(engine.pfos.Count(), 1);

    engine.defaults.CheckTCP = false;
    engine.defaults.CheckUDP = false;
    engine.defaults.AutoApplyLatestAdvancedOptions = true;
    engine.defaults.latestAdvancedOptions.TCP_NoDelay = true;
    // With both CheckTCP and CheckUDP off, the new PFO becomes UDP, and
    // AutoApplyLatestAdvancedOptions copies latestAdvancedOptions onto it, turning TCP_NoDelay on.
    PFOPtr udp = CreatePFO(engine);
    EXPECT_EQ(udp->config.protocol, Protocol::UDP);
    EXPECT_TRUE(udp->config.TCP_NoDelay);
}

TEST(PFOTest, EditingCopyOwnsFreshRangeLists) {
    EngineState engine;
    PFOPtr pfo = CreatePFO(engine);
    // A PFO without ranges gives a copy without ranges.
    EXPECT_EQ(CopyPFOForEditing(*pfo)->filters.AcceptRanges, nullptr);

    RangeList ranges(4);  // three ranges and the terminator
    ranges[0].low = SocketAddress::IPv4({10, 0, 0, 1});
    pfo->filters.AcceptRanges = std::make_shared<const RangeList>(ranges);
    pfo->config.Note = u"note";
    pfo->config.RemotePort = 4242;
    PFOPtr copy = CopyPFOForEditing(*pfo);
    ASSERT_NE(copy->filters.AcceptRanges, nullptr);
    // The copy's list is a separate allocation of the same size, not a second owner of the live
    // PFO's list.
    EXPECT_NE(copy->filters.AcceptRanges, pfo->filters.AcceptRanges);
    EXPECT_EQ(copy->filters.AcceptRanges->size(), 4u);
    EXPECT_EQ(copy->config.Note, u"note");
    EXPECT_EQ(copy->config.RemotePort, 4242);
    // A null reject list stays null in the copy.
    EXPECT_EQ(copy->filters.RejectRanges, nullptr);
}

}  // namespace
}  // namespace qf

/*
 * Checks FormatTraffic after two samples 100 ms apart. 100 client bytes give 1000 Bps and 53.6
 * server bytes give 536 Bps; the combined 1536 shows as 1.50 kBps, since 1536 / 1024 = 1.5. Byte
 * totals drop their fraction, so 53.6 shows as 53.
 */
#include "display/traffic_texts.h"

#include <gtest/gtest.h>

#include "display/traffic_sampler.h"

namespace qf {
namespace {

TEST(FormatTraffic, ShowsCountsCombinedRateAndTotalsInTheChosenUnit) {
    EngineState engine;
    PFOPtr pfo = engine.pfos.CreateAndAppend(engine);
    TrafficSampler sampler;
    pfo->SessionCount = 2;
    pfo->TotalSessions = 7;
    // Two samples: 100 client and 53.6 server bytes in the 100 ms between them.
    sampler.Sample(engine, false);
    pfo->ClientBytes = 100.0;
    pfo->ServerBytes = 53.6;
    sampler.Sample(engine, false);

    const TrafficTexts bytes = FormatTraffic(*pfo, false);
    EXPECT_EQ(bytes.sessions, u"2/7 (1.50 kBps)");
    EXPECT_EQ(bytes.clientRate, u"1000.00 Bps");
    EXPECT_EQ(bytes.serverRate, u"536.00 Bps");
    EXPECT_EQ(bytes.clientBytes, u"100 Bytes");
    EXPECT_EQ(bytes.serverBytes, u"53 Bytes");
    // In bits the client rate is 8000 bps, and 8000 / 1024 = 7.8125, shown as 7.81 kbps.
    EXPECT_EQ(FormatTraffic(*pfo, true).clientRate, u"7.81 kbps");

    pfo->SessionCount = 0;
    EXPECT_EQ(FormatTraffic(*pfo, true).sessions, u"0/7 (0.00 bps)");
}

}  // namespace
}  // namespace qf

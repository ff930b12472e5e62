#include "logging/log_subscribers.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

LogEntry Entry(Text text) { return std::make_shared<const Text>(std::move(text)); }

std::vector<Text> Texts(const std::vector<LogEntry>& entries) {
    std::vector<Text> texts;
    for (const LogEntry& e : entries) texts.push_back(*e);
    return texts;
}

Text NoticeOfDropped(size_t count) {
    return u"\r\n[" + AsciiText(std::to_string(count)) +
           u" log entries were dropped here: this reader fell too far behind]";
}

TEST(LogSubscribersTest, AFullQueueDropsItsOldestWhileOthersGetThemAll) {
    LogSubscribers subscribers;
    LogQueue stalled, reader;
    EXPECT_FALSE(subscribers.Any());
    subscribers.Subscribe(stalled);
    subscribers.Subscribe(reader);
    subscribers.Subscribe(reader);  // once only
    std::vector<Text> read;
    for (int i = 0; i < 5; ++i) {
        subscribers.Offer(std::make_shared<const Text>(AsciiText(std::to_string(i))), 1);
        for (const LogEntry& e : subscribers.Take(reader)) read.push_back(*e);
    }
    EXPECT_EQ(read, (std::vector<Text>{u"0", u"1", u"2", u"3", u"4"}));
    // One entry waits for the stalled reader: the newest, after the notice of the gap.
    EXPECT_EQ(Texts(subscribers.Take(stalled)), (std::vector<Text>{NoticeOfDropped(4), u"4"}));

    subscribers.Unsubscribe(reader);
    subscribers.Offer(std::make_shared<const Text>(u"5"), 10);
    EXPECT_TRUE(subscribers.Take(reader).empty());
    EXPECT_EQ(Texts(subscribers.Take(stalled)), std::vector<Text>{u"5"});  // said once
    subscribers.Unsubscribe(stalled);
    EXPECT_FALSE(subscribers.Any());
}

// Long entries (a client's long request targets) reach the byte bound long before the count.
TEST(LogSubscribersTest, AStalledQueueHoldsNoMoreThanItsBytes) {
    LogSubscribers subscribers;
    LogQueue stalled;
    subscribers.Subscribe(stalled);
    const Text longText(1000, u'x');
    const size_t bound = 5 * EntryCost(Entry(longText));
    for (int i = 0; i < 100; ++i)
        subscribers.Offer(Entry(longText + AsciiText(std::to_string(i))), 100000, bound);
    const std::vector<Text> waiting = Texts(subscribers.Take(stalled));
    ASSERT_EQ(waiting.size(), 5u);  // the notice and the four newest that fit
    EXPECT_EQ(waiting[0], NoticeOfDropped(96));
    EXPECT_EQ(waiting.back(), longText + u"99");

    subscribers.Offer(Entry(Text(2000, u'y')), 100000, bound / 5);  // too long alone
    subscribers.Offer(Entry(u"short"), 100000, bound);
    EXPECT_EQ(Texts(subscribers.Take(stalled)), (std::vector<Text>{NoticeOfDropped(1), u"short"}));
    subscribers.Unsubscribe(stalled);
}

}  // namespace
}  // namespace qf

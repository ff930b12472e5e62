#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "base/headless_event_loop.h"

namespace qf {
namespace {

TEST(EventLoopTest, RunsPostedAndSentTasksOnItsThreadAndItsTimers) {
    HeadlessEventLoop loop;
    std::thread::id loopThread;
    std::atomic<int> ticks{0}, killerTicks{0};
    std::thread other([&] {
        EXPECT_TRUE(loop.Send([&] { loopThread = std::this_thread::get_id(); }));
        int sentInline = 0;
        loop.Send([&] { loop.Send([&] { ++sentInline; }); });  // nested: runs at once
        EXPECT_EQ(sentInline, 1);
        loop.Post([&] {
            loop.SetTimer(1, 5, [&] { ++ticks; });
            loop.SetTimer(2, 5, [&] {
                if (++killerTicks == 3) loop.KillTimer(1), loop.KillTimer(2);
            });
        });
        while (killerTicks < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        loop.Quit();
    });
    loop.Run();
    other.join();
    EXPECT_EQ(loopThread, std::this_thread::get_id());
    EXPECT_EQ(killerTicks, 3);
    EXPECT_LE(ticks, 3);
    EXPECT_GE(ticks, 2);
    EXPECT_FALSE(loop.Send([] {}));  // after Quit nothing runs
}

// A send queued just before the loop quits is dropped with the queue; the sender must learn
// that instead of waiting for ever.
TEST(EventLoopTest, SendQueuedWhenTheLoopQuitsReturnsUndelivered) {
    HeadlessEventLoop loop;
    std::atomic<bool> sending{false}, ran{false};
    auto result = std::make_shared<std::promise<bool>>();
    std::future<bool> sent = result->get_future();
    loop.Post([&] {
        // Started from a running task, so that its send queues behind this task; detached,
        // because before the fix it never returned.
        std::thread([&loop, &sending, &ran, result] {
            sending = true;
            result->set_value(loop.Send([&] { ran = true; }));
        }).detach();
        while (!sending) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        loop.Quit();
    });
    loop.Run();
    ASSERT_EQ(sent.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(sent.get());
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace qf

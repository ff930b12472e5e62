/*
 * Tests CaptureWriter, which queues bytes per file up to a byte bound and writes them on its own
 * threads into sinks made by a factory each file is given. MemorySinks stand in for the disk, so a
 * file can be held shut. Each test creates files through the fixture's File helper and writes to
 * them. It then drains the queues, by waiting on the sinks, by WaitUntilWritten or by destroying
 * the writer, before it reads the sinks back.
 */
#include "logging/capture_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "logging/memory_sinks.h"
#include "platform/clock.h"

namespace qf::testing {
namespace {

// Polls once a millisecond for up to 5000 tries, about five seconds, and checks one last time
// before giving up.
bool WaitUntil(const std::function<bool()>& condition) {
    for (int waited = 0; waited < 5000; ++waited) {
        if (condition()) return true;
        SleepMs(1);
    }
    return condition();
}

class CaptureWriterTest : public ::testing::Test {
  protected:
    // With a bound of 1000, one 600-byte write fits and a second one does not.
    static constexpr size_t kBound = 1000;

    CaptureFilePtr File(const std::string& name, bool held = false) {
        return writer->NewFile([=, this] { return sinks.Make(name, held); },
                               [this] { ++failures; });
    }

    MemorySinks sinks;  // outlives the writer, whose threads write into it
    std::atomic<int> failures{0};
    // Held in an optional so one test can destroy the writer early, which ends its threads before
    // the sinks are read.
    std::optional<CaptureWriter> writer{std::in_place, 2, kBound};
};

// A full queue keeps every byte it was given, says so, and calls back once the disk has
// taken enough; the file then holds everything in order.
TEST_F(CaptureWriterTest, AFullQueueKeepsItsBytesAndReportsRoomAgain) {
    const CaptureFilePtr file = File("slow", true);
    const std::string first(600, 'a'), second(600, 'b');
    EXPECT_TRUE(file->Write(first.data(), first.size()));
    // The second write brings the queue to 1200, over the bound, so it returns false. Its bytes
    // are still kept, as the final contents show.
    EXPECT_FALSE(file->Write(second.data(), second.size()));
    EXPECT_FALSE(file->HasRoom());
    std::atomic<int> rooms{0};
    // WhenRoom returns true when it registers a callback, which here fires only after the held
    // sink takes the queued bytes.
    ASSERT_TRUE(file->WhenRoom([&] { ++rooms; }));

    ASSERT_TRUE(WaitUntil([&] { return sinks.Holding(); }));
    EXPECT_EQ(rooms, 0);
    sinks.Open();
    ASSERT_TRUE(WaitUntil([&] { return rooms == 1; }));
    EXPECT_TRUE(file->HasRoom());
    EXPECT_FALSE(file->WhenRoom([&] { ++rooms; })) << "room already: nothing to wait for";
    writer->WaitUntilWritten();
    EXPECT_EQ(sinks.Contents("slow"), first + second);
    EXPECT_EQ(rooms, 1);
}

TEST_F(CaptureWriterTest, OneSlowFileHoldsUpNoOther) {
    const CaptureFilePtr slow = File("slow", true), other = File("other");
    slow->Write("x", 1);
    ASSERT_TRUE(WaitUntil([&] { return sinks.Holding(); }));
    other->Write("free", 4);
    EXPECT_TRUE(WaitUntil([&] { return sinks.Contents("other") == "free"; }));
    sinks.Open();
}

// Chunks from several threads stay whole and, per thread, in order, whichever writer thread
// writes them; the writer's end writes whatever was still queued, files no longer referenced
// included.
TEST_F(CaptureWriterTest, EveryChunkIsWrittenWholeAndInOrderBeforeTheWriterEnds) {
    // Producer 'c' writes only to the shared file and producer 's' writes to both, so the shared
    // file interleaves two tagged sequences.
    constexpr int kChunks = 2000;
    {
        const CaptureFilePtr shared = File("combined"), single = File("single");
        std::vector<std::thread> producers;
        for (char tag : {'c', 's'})
            producers.emplace_back([&, tag] {
                for (int i = 0; i < kChunks; ++i) {
                    const std::string chunk = tag + std::to_string(i) + ';';
                    shared->Write(chunk.data(), chunk.size());
                    if (tag == 's') single->Write(chunk.data(), chunk.size());
                }
            });
        for (auto& producer : producers) producer.join();
    }
    // The file pointers left scope before this, so destroying the writer must still write queued
    // bytes of files nobody references.
    writer.reset();

    std::string expected;
    for (int i = 0; i < kChunks; ++i) expected += 's' + std::to_string(i) + ';';
    EXPECT_TRUE(sinks.Contents("single") == expected);
    const std::string combined = sinks.Contents("combined");
    for (char tag : {'c', 's'}) {
        std::string own;
        // Splits the combined file at each ';' and keeps this tag's chunks. A chunk cut apart or
        // out of order would break the equality below.
        for (size_t at = 0; at < combined.size();) {
            const size_t end = combined.find(';', at);
            ASSERT_NE(end, std::string::npos);
            if (combined[at] == tag) own += combined.substr(at, end + 1 - at);
            at = end + 1;
        }
        std::string wanted;
        for (int i = 0; i < kChunks; ++i) wanted += tag + std::to_string(i) + ';';
        EXPECT_TRUE(own == wanted) << tag;
    }
}

TEST_F(CaptureWriterTest, AFileThatCannotOpenIsReportedOnceAndTakesWritesWithoutWaiting) {
    // The factory returns no sink, so the file cannot open.
    const CaptureFilePtr file = writer->NewFile([] { return nullptr; }, [this] { ++failures; });
    const std::string bytes(3 * kBound, 'z');
    // Each write is three times the bound, yet the file reports its one failure and still has room
    // afterwards.
    for (int i = 0; i < 3; ++i) file->Write(bytes.data(), bytes.size());
    writer->WaitUntilWritten();
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(file->HasRoom());
}

}  // namespace
}  // namespace qf::testing

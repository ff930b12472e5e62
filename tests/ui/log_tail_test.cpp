// The log tail window's text without widgets: its subscription, the 65,536-character limit,
// the kinds of its entries and the filter.

#include "ui/log_tail.h"

#include <gtest/gtest.h>

#include "logging/english.h"

namespace qf {
namespace {

// The dialog is built last, from the subscribers, catalog and settings declared before it.
class LogTailTest : public ::testing::Test {
  protected:
    LogTailTest() { testing::LoadEnglish(texts_); }
    // Each offer is a separate shared text, and each test starts its entries with CRLF.
    void Offer(TextView text) { subscribers_.Offer(std::make_shared<const Text>(text), 100000); }
    static Text Joined(const std::vector<LogTailEntry>& entries) {
        Text text;
        for (const LogTailEntry& entry : entries) text += entry.text;
        return text;
    }
    TextCatalog texts_;
    Settings settings_;
    LogSubscribers subscribers_;
    LogTailDlg tail_{subscribers_, texts_, settings_};
};

// Text offered before Shown never reaches the tail. The offered "\r\none" comes back as "\none",
// and a poll with nothing new returns nothing. After Closed, text offered in the meantime is lost,
// and the reopened tail starts empty.
TEST_F(LogTailTest, SubscribedOnlyWhileShownAndEmptyAfterClosing) {
    Offer(u"\r\nbefore");
    EXPECT_FALSE(subscribers_.Any());
    tail_.Shown();
    tail_.Shown();  // shown again: still one subscription
    EXPECT_TRUE(settings_.LogTailWindowIsVisible);
    Offer(u"\r\none");
    std::optional<LogTailChange> change = tail_.Poll();
    ASSERT_TRUE(change);
    EXPECT_EQ(Joined(change->added), u"\none");
    EXPECT_FALSE(tail_.Poll());  // nothing new: nothing to do

    tail_.Closed();
    EXPECT_FALSE(subscribers_.Any());
    EXPECT_FALSE(settings_.LogTailWindowIsVisible);
    Offer(u"\r\nwhile closed");
    tail_.Shown();
    EXPECT_FALSE(tail_.Poll());
    EXPECT_TRUE(tail_.ShownEntries().empty());
}

// The two offers total 40,000 + 30,000 = 70,000 characters, so 70,000 - 65,536 = 4,464 are cut
// from the front. That leaves 35,536 a's and every b. Then 70,000 c's in a single poll report a
// cut of all 65,536 old characters, and only the last 65,536 c's are added.
TEST_F(LogTailTest, KeepsTheLastCharactersAndSaysWhatWasCut) {
    tail_.Shown();
    Offer(Text(40000, u'a'));
    tail_.Poll();
    Offer(Text(30000, u'b'));
    std::optional<LogTailChange> change = tail_.Poll();
    ASSERT_TRUE(change);
    EXPECT_EQ(change->cut, 70000u - LogTailDlg::kMaxCharacters);
    EXPECT_EQ(tail_.CharacterCount(), LogTailDlg::kMaxCharacters);
    EXPECT_EQ(Joined(tail_.ShownEntries()), Text(35536, u'a') + Text(30000, u'b'));

    // One poll bringing more than the limit: everything old goes, the new text is cut.
    Offer(Text(70000, u'c'));
    change = tail_.Poll();
    EXPECT_EQ(change->cut, LogTailDlg::kMaxCharacters);
    EXPECT_EQ(Joined(change->added), Text(LogTailDlg::kMaxCharacters, u'c'));
}

TEST_F(LogTailTest, EntriesHaveTheirKindsAndTheFilterShowsMatchingOnes) {
    tail_.Shown();
    Offer(u"\r\n[1]\tSession accepted\tTCP\t10.0.0.1");
    Offer(u"\r\n[2]\tSession ended\tTCP\t10.0.0.1");
    Offer(u"\r\n[3]\tSession rejected\tTCP\t10.0.0.2");
    Offer(u"\r\n[4]\tGET / 200 OK");
    const std::optional<LogTailChange> change = tail_.Poll();
    ASSERT_TRUE(change);
    std::vector<LogLineKind> kinds;
    for (const LogTailEntry& entry : change->added) kinds.push_back(entry.kind);
    EXPECT_EQ(kinds, (std::vector{LogLineKind::Accept, LogLineKind::End, LogLineKind::Error,
                                  LogLineKind::Okay}));

    tail_.SetFilter(u"10.0.0.1");
    EXPECT_EQ(tail_.ShownEntries().size(), 2u);
    tail_.SetFilter(u"SESSION REJ");  // without regard to case
    ASSERT_EQ(tail_.ShownEntries().size(), 1u);
    Offer(u"\r\n[5]\tSession accepted\tTCP\t10.0.0.9");
    EXPECT_TRUE(tail_.Poll()->added.empty());  // new, but filtered out
    tail_.SetFilter(u"");
    EXPECT_EQ(tail_.ShownEntries().size(), 5u);
}

}  // namespace
}  // namespace qf

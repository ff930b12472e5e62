/*
 * Checks which string-table entry StatusText picks for each status code. Each entry's text is its
 * own id, so the expected value shows the entry that was chosen. Code 2 on a disabled PFO maps to
 * the same entry as 253, and an unknown code gets a fixed English text.
 */
#include "display/status_text.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

TEST(StatusText, NamesEveryStatusAndCallsAFailedStartOfADisabledPFOStopped) {
    TextCatalog texts;
    auto tables = std::make_shared<StringTableSet>();
    for (int id : {118, 122, 123, 124, 129, 252, 253})
        tables->program[id] = AsciiText(std::to_string(id));
    texts.Install(tables);
    struct Case {
        int code;
        bool enabled;
        Text expected;
    } cases[] = {
        {0, true, u"253"},   {1, true, u"252"},   {2, true, u"124"},
        {2, false, u"118"},  {3, true, u"122"},   {253, true, u"118"},
        {254, true, u"123"}, {255, true, u"129"}, {7, true, u"Invalid PFO Status Code"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusText(texts, PFOStatus(c.code), c.enabled), c.expected) << c.code;
}

}  // namespace
}  // namespace qf

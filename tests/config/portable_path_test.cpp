/*
 * Checks how paths are turned into a portable stored form and back. NormalizePathText folds dot
 * elements, double-dot elements and repeated separators. MakePortablePath rewrites an absolute
 * path relative to a base folder, or under an environment-variable folder such as %HOME%.
 * ExpandPortablePath reverses that and also accepts backslash-separated stored forms. Each test
 * builds a PathContext with a fixed base folder and an in-memory environment, so results do not
 * depend on the machine; only the last test reads the real process.
 */
#include "config/portable_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/files.h"
#include "text_cases.h"

namespace qf {
namespace {

using testing_support::ExpectEach;

// Builds a context whose environment lookup consults only the given map, returning nullopt for any
// name the map lacks.
PathContext ContextWith(Text baseFolder, std::map<std::string, Text> environment) {
    return {std::move(baseFolder),
            [environment = std::move(environment)](const std::string& name) -> std::optional<Text> {
                const auto found = environment.find(name);
                if (found == environment.end()) return std::nullopt;
                return found->second;
            }};
}

TEST(NormalizePathText, RemovesDotsAndParentElements) {
    // A leading .. in a relative path has nothing to cancel and is kept, so a/../../x gives ../x.
    // A .. at the root is dropped, so /../x gives /x. A trailing separator is removed and an empty
    // path stays empty.
    ExpectEach(NormalizePathText, {
                                      {u"/a/b/../c", u"/a/c"},
                                      {u"/a/./b", u"/a/b"},
                                      {u"/a//b/", u"/a/b"},
                                      {u"/../x", u"/x"},
                                      {u"/", u"/"},
                                      {u"", u""},
                                      {u"../x", u"../x"},
                                      {u"a/../../x", u"../x"},
                                      {u"a/..", u""},
                                      {u"../../a/b/..", u"../../a"},
                                  });
}

class PortablePathTest : public testing::Test {
  protected:
    // Only HOME is defined here, so the XDG_CONFIG_HOME and TMPDIR cases below rely on derived
    // defaults: HOME/.config and /tmp.
    PathContext context_ = ContextWith(u"/opt/tools/Tool", {{"HOME", u"/home/ann"}});
};

TEST_F(PortablePathTest, RoundTripsToTheNormalizedPath) {
    struct Case {
        TextView path;
        TextView portable;
    };
    // Matching is by whole path elements, so ToolBox is reached through .. and /home/anna is not
    // under /home/ann. A path inside both HOME and HOME/.config takes the deeper
    // %XDG_CONFIG_HOME%. /opt/x.txt becomes ../../x.txt, while /srv/data/x, which shares only the
    // root with the base folder, stays absolute.
    const Case cases[] = {
        {u"/opt/tools/Tool/logs/a.txt", u"logs/a.txt"},      // inside
        {u"/opt/tools/Tool", u""},                           // the folder itself
        {u"/opt/tools/Data/x.txt", u"../Data/x.txt"},        // beside
        {u"/opt/tools/ToolBox/x.txt", u"../ToolBox/x.txt"},  // sibling named like it
        {u"/opt/x.txt", u"../../x.txt"},                     // above
        {u"/opt/tools/Tool/./logs/../b.txt", u"b.txt"},      // not yet normalized
        {u"/home/ann/docs/x.txt", u"%HOME%/docs/x.txt"},     // under an environment folder
        {u"/home/ann/.config/qf/s.txt", u"%XDG_CONFIG_HOME%/qf/s.txt"},
        {u"/home/ann", u"%HOME%"},
        {u"/home/anna/x", u"/home/anna/x"},  // not under /home/ann
        {u"/tmp/cap/x.bin", u"%TMPDIR%/cap/x.bin"},
        {u"/srv/data/x", u"/srv/data/x"},  // outside everything
    };
    for (const Case& c : cases) {
        const Text portable = MakePortablePath(c.path, context_);
        EXPECT_EQ(portable, c.portable) << TextToUtf8(c.path);
        // The expansion is compared with the normalized input rather than the raw one, because the
        // portable form is made from the normalized path, as the ./logs/.. case shows.
        EXPECT_EQ(ExpandPortablePath(portable, context_), NormalizePathText(c.path))
            << TextToUtf8(c.path);
    }
}

// Explicitly defined values take precedence over derived defaults. With XDG_CONFIG_HOME set to
// /cfg, a path under HOME/.config is written relative to %HOME% instead. The trailing slash on
// HOME still matches /home/ann.
TEST_F(PortablePathTest, DefinedVariablesWinOverDefaults) {
    const PathContext context = ContextWith(
        u"/opt/Tool", {{"HOME", u"/home/ann/"}, {"XDG_CONFIG_HOME", u"/cfg"}, {"TMPDIR", u""}});
    EXPECT_EQ(MakePortablePath(u"/cfg/x", context), u"%XDG_CONFIG_HOME%/x");
    EXPECT_EQ(MakePortablePath(u"/home/ann/.config/x", context), u"%HOME%/.config/x");
    // %APPDATA% expands to the config folder, and a backslash separates just like a slash.
    EXPECT_EQ(ExpandPortablePath(u"%APPDATA%\\x", context), u"/cfg/x");
    EXPECT_EQ(ExpandPortablePath(u"%TEMP%/x", context), u"/tmp/x");  // empty means undefined
}

// Stored forms may come from either platform. A relative path, or one starting with a single
// backslash, is joined to the base folder, and variable names match in any case. An unknown %NAME%
// or a lone % stays as literal text, and drive-letter and UNC paths are returned unchanged. In
// %NOPE%HOME%, the unknown %NOPE is kept and its closing % opens %HOME%.
TEST_F(PortablePathTest, ExpandsStoredFormsOfBothSystems) {
    const auto expand = [this](TextView stored) { return ExpandPortablePath(stored, context_); };
    ExpectEach(expand, {
                           {u"logs\\a.txt", u"/opt/tools/Tool/logs/a.txt"},
                           {u"\\logs\\a.txt",
                            u"/opt/tools/Tool/logs/a.txt"},  // Windows: relative to the folder
                           {u"..\\Data\\x.txt", u"/opt/tools/Data/x.txt"},
                           {u"", u"/opt/tools/Tool"},
                           {u"/abs/../y", u"/y"},
                           {u"%home%/x", u"/home/ann/x"},
                           {u"%APPDATA%\\qf\\s.txt", u"/home/ann/.config/qf/s.txt"},
                           {u"%LOCALAPPDATA%/x", u"/home/ann/.local/share/x"},
                           {u"%USERPROFILE%/x", u"/home/ann/x"},
                           {u"%NOPE%/x", u"/opt/tools/Tool/%NOPE%/x"},  // kept, not deleted
                           {u"50%/x", u"/opt/tools/Tool/50%/x"},        // a lone % stays
                           {u"a%%b", u"/opt/tools/Tool/a%%b"},
                           {u"%NOPE%HOME%/x", u"/opt/tools/Tool/%NOPE/home/ann/x"},
                           {u"C:\\Data\\x.txt", u"C:\\Data\\x.txt"},  // foreign: left alone
                           {u"\\\\server\\share\\x", u"\\\\server\\share\\x"},
                       });
}

// A foreign absolute path is not rewritten and a relative one is only normalized. An empty path
// stays empty, whereas expanding an empty path gives the base folder.
TEST_F(PortablePathTest, ForeignAndRelativeInputIsNotRewritten) {
    EXPECT_EQ(MakePortablePath(u"C:\\Data\\x.txt", context_), u"C:\\Data\\x.txt");
    EXPECT_EQ(MakePortablePath(u"logs/./a.txt", context_), u"logs/a.txt");
    EXPECT_EQ(MakePortablePath(u"", context_), u"");
}

// Runs against the live process: ExecutableFolder must equal the parent of ExecutablePath, and
// ProcessPathContext must read the real environment. This is checked through PATH, which the test
// requires to be set.
TEST(ProcessPaths, UseTheRealExecutableAndEnvironment) {
    EXPECT_EQ(TextToUtf8(ExecutableFolder()),
              std::filesystem::path(ExecutablePath()).parent_path().string());
    const PathContext context = ProcessPathContext(u"/base");
    const auto path = EnvironmentValue("PATH");
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(context.environment("PATH"), Utf8ToText(*path));
}

}  // namespace
}  // namespace qf

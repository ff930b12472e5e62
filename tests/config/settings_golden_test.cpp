// The file written from the defaults and two PFOs, byte for byte. Set FERROX_UPDATE_GOLDEN to
// write the expected file again after a deliberate change of the format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "config/text_files.h"
#include "settings_fixture.h"
#include "temp_folder.h"

namespace qf {
namespace {

using testing_support::Ranges;

// The folder macro is joined to the file name at compile time, so both tests read and write one
// fixed path.
const std::string kGoldenPath = FERROX_GOLDEN_FOLDER "/defaults_and_two_pfos.QMS";

// Reads the whole file as raw bytes. If the file is missing, the result is empty, and the second
// test stops on that with ASSERT_FALSE.
std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

class SettingsGoldenTest : public testing_support::SettingsTest {
  protected:
    // The protocol stays at its default. The two accept ranges and one reject range make the file
    // hold range lists of both lengths.
    void AddTCPPFO() {
        PFOPtr pfo = AddPFO();
        pfo->Enabled = true;
        pfo->config.LocalIP = u"192.168.0.2";
        pfo->config.RemoteHost = u"10.0.0.8";
        pfo->config.Note = u"web front";
        pfo->filters.AcceptRanges =
            Ranges({{u"10.0.0.0", u"10.255.255.255"}, {u"192.168.1.10", u"192.168.1.20"}});
        pfo->filters.RejectRanges = Ranges({{u"10.1.0.0", u"10.1.255.255"}});
        pfo->config.EnableIPFilter = pfo->config.TCP_NoDelay = pfo->config.TCP_KeepAlive = true;
    }
    // The note holds a tab, which is also the file's own key/value separator, so this value
    // exercises how the writer handles it.
    void AddUDPPFO() {
        PFOPtr pfo = AddPFO();
        pfo->config.protocol = Protocol::UDP;
        pfo->config.LocalIP = u"";
        pfo->config.LocalPort = 5353;
        pfo->config.OLAddress = u"10.0.0.5";
        pfo->config.OLPort = 4000;
        pfo->config.Bounce = true;
        pfo->config.RemoteHost = u"10.0.0.8";
        pfo->config.RemotePort = 53;
        pfo->config.ExtraRemoteDestinations = {{u"10.0.0.9", 5300}, {u"10.0.0.10", 5301}};
        pfo->config.MaxSessions = 20;
        pfo->config.UDPSessionTimeout = 30000;
        pfo->config.Note = u"50% off\tuntil Friday";
        pfo->config.ForwardICMPForUDP = pfo->config.UDP_Port_Bind = true;
    }
};

TEST_F(SettingsGoldenTest, DefaultsAndTwoPFOsAreWrittenExactly) {
    testing_support::TempFolder folder;
    // The path names a file in a fresh temporary folder, so there is nothing there to load before
    // the save.
    const std::string path = (folder.path() / "Ferrox.QMS").string();
    LoadSettingsFile(settings, engine, texts, Utf8ToText(path), options, prompts);
    AddTCPPFO();
    AddUDPPFO();
    ASSERT_TRUE(SaveSettingsFile(settings, engine, Utf8ToText(path)));
    const std::string written = ReadBytes(path);
    // When the variable is set, the written bytes replace the golden file before the comparison,
    // so that run passes by construction.
    if (std::getenv("FERROX_UPDATE_GOLDEN") != nullptr)
        std::ofstream(kGoldenPath, std::ios::binary) << written;
    EXPECT_EQ(written, ReadBytes(kGoldenPath)) << "written:\n"
                                               << TextToUtf8(DecodeTextFileBytes(written));
}

TEST_F(SettingsGoldenTest, TheExpectedFileReadsBackToTheSameFile) {
    // The fixture starts with one PFO. A count of two after loading shows that the file's two PFOs
    // replaced it rather than being added to it.
    AddTCPPFO();
    const std::string golden = ReadBytes(kGoldenPath);
    ASSERT_FALSE(golden.empty());
    Load(DecodeTextFileBytes(golden));
    EXPECT_TRUE(prompts.shown.empty());
    ASSERT_EQ(engine.pfos.Count(), 2) << "the file's PFOs replace the list";
    // SettingsBytes adds the byte-order mark and the UTF-16 encoding, so saving the loaded state
    // must reproduce the golden file byte for byte.
    EXPECT_EQ(testing_support::SettingsBytes(Saved()), golden);
}

}  // namespace
}  // namespace qf

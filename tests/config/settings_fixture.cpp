/*
 * Support for the settings tests. The constructor installs only the string-table entries that
 * loading and saving read, and sets a path context with a fixed base folder. Load then runs the
 * same two steps the program runs on an opened file: load-time defaults first, then the file's
 * bytes. Every prompt the load raises lands in RecordingPrompts.shown as "caption: text", so a
 * test can check both what was shown and in what order.
 */
#include "settings_fixture.h"

#include "config/text_files.h"
#include "net/address.h"

namespace qf::testing_support {

void RecordingPrompts::ShowForeignFile(TextView caption, TextView text) {
    shown.push_back(Text(caption) + u": " + Text(text));
}

// Records the question the same way as ShowForeignFile, then answers it with loadNewerFile, which
// stays false unless a test sets it.
bool RecordingPrompts::AskLoadNewerFile(TextView caption, TextView text) {
    shown.push_back(Text(caption) + u": " + Text(text));
    return loadNewerFile;
}

RangeListPtr Ranges(std::initializer_list<std::pair<TextView, TextView>> bounds) {
    auto ranges = std::make_shared<RangeList>();
    for (const auto& [low, high] : bounds)
        ranges->push_back({ParseAddress(low, true), ParseAddress(high, true)});
    // The default-constructed AddressRange is appended after the given bounds as the list's end
    // mark, so callers pass only the real bounds.
    ranges->push_back(AddressRange{});
    return ranges;
}

std::string SettingsBytes(TextView text) { return EncodeTextFileBytes(text); }

SettingsTest::SettingsTest() {
    auto tables = std::make_shared<StringTableSet>();
    tables->general[25] = u"Abnormal condition encountered";
    tables->general[26] =
        u"The settings file appears to be from a newer version of this program. Should I "
        u"attempt to load it?";
    tables->general[27] =
        u"The settings file is either not from this program, or it is not a settings file. "
        u"Default settings will be used.";
    tables->general[62] = u"yyyy.MM.dd - HH:mm:ss.fff";
    tables->program[1002] =
        u"\\r\\n[#DAT]\t#E\t#P\t#CIP:#CPort -> #LIP:#LPort -> #OLIP:#OLPort -> #RHost:#RPort";
    tables->program[1011] = u"[#DAT]_#LIP,#LPort_#CIP,#CPort_#SOD.txt";
    texts.Install(std::move(tables));
    // The environment lookup answers every name with nothing, so no path a test loads can pick up
    // values from the machine running it.
    options.paths = {u"/opt/ferrox", [](const std::string&) { return std::optional<Text>(); }};
}

void SettingsTest::Load(TextView fileText) {
    // The content is loaded over the load-time defaults, not over whatever an earlier step left in
    // settings.
    ApplyLoadTimeDefaults(settings, engine, texts);
    LoadSettingsContent(SettingsBytes(fileText), settings, engine, texts, options, prompts);
}

Text SettingsTest::FileWith(TextView lines, TextView settingsVersion, TextView programVersion) {
    // The text starts with a line break because each line carries its break in front. For example,
    // FileWith(u"\r\nA\t1") yields the program name line, then ProgramVersion 2.0, then
    // SettingsVersion 4.01, then "\r\nA\t1".
    return u"\r\nProgramName\tQuillmark Ferrox\r\nProgramVersion\t" + Text(programVersion) +
           u"\r\nSettingsVersion\t" + Text(settingsVersion) + Text(lines);
}

// The new PFO is appended to engine.pfos and returned, so a test can set its fields before saving
// or loading.
PFOPtr SettingsTest::AddPFO() { return engine.pfos.CreateAndAppend(engine); }

}  // namespace qf::testing_support

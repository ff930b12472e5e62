/*
 * Builds the menus as plain MenuItem trees whose captions come from the text catalogue, using
 * three small helpers for items, separators and submenus. MainMenu nests the list from PFOMenu as
 * one of its submenus and takes two items' state from its arguments, so it must be rebuilt when
 * those change. FindMenuItem walks any of these trees to find an item by its command.
 */
#include "ui/menus.h"

namespace qf {
namespace {

// Items start enabled and unchecked, from MenuItem's member defaults, with no children.
MenuItem Item(int command, Text caption) { return {command, std::move(caption)}; }
// Every field keeps its default, so command 0, an empty caption and no items, which is exactly
// what IsSeparator tests.
MenuItem Separator() { return {}; }
// A submenu has command 0 and children, and because each submenu built here holds items, none of
// them counts as a separator.
MenuItem Submenu(Text caption, Menu items) { return {0, std::move(caption), true, false, items}; }

}  // namespace

// Also used as the main menu's PFO submenu, with captions taken from both the general and the
// program catalogues.
Menu PFOMenu(const TextCatalog& texts) {
    return {Item(kCmdStart, texts.General(GeneralText::Start)),
            Item(kCmdStop, texts.General(GeneralText::Stop)),
            Separator(),
            Item(kCmdEnableAll, texts.Program(ProgramText::EnableAll)),
            Item(kCmdDisableAll, texts.Program(ProgramText::DisableAll)),
            Separator(),
            Item(kCmdRestartStarted, texts.Program(ProgramText::RestartStarted)),
            Separator(),
            Item(kCmdRangeCreator, texts.Program(ProgramText::RangeCreatorMenu)),
            Separator(),
            Item(kCmdCopyAllPFOs, texts.Program(ProgramText::CopyAllPFOsMenu)),
            Item(kCmdPastePFOs, texts.Program(ProgramText::PastePFOsMenu)),
            Separator(),
            Item(kCmdDeleteAll, texts.Program(ProgramText::DeleteAll))};
}

Menu MainMenu(const TextCatalog& texts, const Settings& settings, bool webInterfaceEnabled) {
    MenuItem web = Item(kCmdWebInterface, texts.General(GeneralText::WebInterface));
    // The web interface item is the only one that carries a check mark, set from the caller's
    // flag.
    web.checked = webInterfaceEnabled;
    // The column profile item is captioned with the profile the command switches to: Compact while
    // uncommon columns show, Expanded otherwise.
    const ProgramText profileText =
        settings.ShowUncommonColumns ? ProgramText::CompactProfile : ProgramText::ExpandedProfile;
    return {
        Submenu(texts.General(GeneralText::FileMenu),
                {Item(kCmdForceExit, texts.General(GeneralText::ForceExit)),
                 Item(kCmdExit, texts.General(GeneralText::Exit))}),
        Submenu(
            texts.General(GeneralText::SettingsMenu),
            {Item(kCmdMiscellaneous, texts.General(GeneralText::Miscellaneous)),
             Item(kCmdAutoLog, texts.Program(ProgramText::AutoLogMenu)),
             Item(kCmdDataLog, texts.Program(ProgramText::DataLogMenu)),
             Item(kCmdDateTimeFormat, texts.General(GeneralText::DateTimeFormat)),
             Item(kCmdMinimisation, texts.General(GeneralText::MinimisationOptions)), Separator(),
             web, Item(kCmdViewInBrowser, texts.General(GeneralText::ViewInBrowser)),
             Item(kCmdCopyURL, texts.General(GeneralText::CopyURL))}),
        Submenu(texts.Program(ProgramText::PFOMenu), PFOMenu(texts)),
        Submenu(texts.General(GeneralText::LanguageMenu),
                {Item(kCmdLanguage, texts.General(GeneralText::ChangeLanguage))}),
        Submenu(texts.General(GeneralText::ViewMenu),
                {Item(kCmdColumnProfile, texts.Program(profileText)),
                 Item(kCmdSettingsFolder, texts.General(GeneralText::ViewSettingsFolder)),
                 Item(kCmdLogTail, texts.General(GeneralText::LogTail))}),
        Submenu(texts.General(GeneralText::HelpMenu),
                {Item(kCmdPublicAddress, texts.General(GeneralText::ShowPublicAddress)),
                 Item(kCmdHelp, texts.General(GeneralText::HelpTopics)),
                 Item(kCmdFeedback, texts.General(GeneralText::Feedback)),
                 Item(kCmdAbout, texts.General(GeneralText::About))}),
    };
}

Menu TrayMenu(const TextCatalog& texts) {
    // The tray menu repeats commands from the main menu, such as About, Exit and Force Exit, under
    // the same command numbers.
    return {Item(kCmdAbout, texts.General(GeneralText::About)),
            Separator(),
            Item(kCmdPublicAddress, texts.General(GeneralText::ShowPublicAddress)),
            Separator(),
            Item(kCmdViewInBrowser, texts.General(GeneralText::ViewInBrowser)),
            Item(kCmdCopyURL, texts.General(GeneralText::CopyURL)),
            Separator(),
            Item(kCmdRestore, texts.General(GeneralText::Restore)),
            Item(kCmdMinimise, texts.General(GeneralText::Minimise)),
            Separator(),
            Item(kCmdForceExit, texts.General(GeneralText::ForceExit)),
            Item(kCmdExit, texts.General(GeneralText::Exit))};
}

const MenuItem* FindMenuItem(const Menu& menu, int command) {
    // Searches depth-first in menu order, testing an item before its children, and the first match
    // wins. Command 0 never matches, so separators and submenus are searched through but never
    // returned. Example: kCmdExit in the main menu is found inside the File submenu.
    for (const MenuItem& item : menu) {
        if (item.command == command && command != 0) return &item;
        if (const MenuItem* inner = FindMenuItem(item.items, command)) return inner;
    }
    return nullptr;
}

}  // namespace qf

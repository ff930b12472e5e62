#pragma once
// The main window's menus as data: the main menu, the PFO menu, the tray menu and the list's
// context menu, with their command numbers, captions, check marks and greyed items. A desktop
// view draws them and hands the chosen command back; menus are rebuilt, never patched.

#include <vector>

#include "base/text_catalog.h"
#include "config/settings.h"

namespace qf {

enum Command : int {
    kCmdNew = 1002,
    kCmdEdit = 1003,
    kCmdDelete = 1004,
    kCmdStart = 1005,
    kCmdStop = 1006,
    kCmdRestartStarted = 1007,
    kCmdLanguage = 1104,
    kCmdNote = 1106,
    kCmdColumnProfile = 1132,
    kCmdCopyLocalAddress = 1399,
    kCmdCopyRemoteAddress = 1400,
    kCmdCopyPFOs = 1401,
    kCmdOpenURLs = 1402,
    kCmdResetStatistics = 1403,
    kCmdPublicAddress = 2057,
    kCmdEnableAll = 32782,
    kCmdDisableAll = 32783,
    kCmdSettingsFolder = 50000,
    kCmdLogTail = 50001,
    kCmdExit = 50072,
    kCmdMiscellaneous = 50073,
    kCmdHelp = 50074,
    kCmdAbout = 50075,
    kCmdRestore = 50078,
    kCmdMinimise = 50079,
    kCmdAutoLog = 50081,
    kCmdDataLog = 50088,
    kCmdWebInterface = 50089,
    kCmdViewInBrowser = 50090,
    kCmdForceExit = 50091,
    kCmdCopyURL = 50092,
    kCmdDateTimeFormat = 50093,
    kCmdMinimisation = 50094,
    kCmdRangeCreator = 50096,
    kCmdCopyAllPFOs = 50097,
    kCmdPastePFOs = 50098,
    kCmdDeleteAll = 50099,
    kCmdFeedback = 50100,
    // The header menu: this plus the column number.
    kCmdColumnBase = 10000,
};

// A separator has no command, caption or items; a submenu has items and no command.
struct MenuItem {
    int command = 0;
    Text caption;
    bool enabled = true;
    bool checked = false;
    std::vector<MenuItem> items;

    bool IsSeparator() const { return command == 0 && caption.empty() && items.empty(); }
    bool operator==(const MenuItem&) const = default;
};
using Menu = std::vector<MenuItem>;

Menu PFOMenu(const TextCatalog& texts);
// `webInterfaceEnabled` checks the web interface item.
Menu MainMenu(const TextCatalog& texts, const Settings& settings, bool webInterfaceEnabled);
Menu TrayMenu(const TextCatalog& texts);

// The item with `command` anywhere in `menu`, or null.
const MenuItem* FindMenuItem(const Menu& menu, int command);

}  // namespace qf

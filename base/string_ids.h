#pragma once
// The entries of the string tables that the code names, with the English text (or a part of
// it) each stands for. A test reads the built-in English tables and checks every entry here
// against them, so a number that drifts from its text fails there rather than on screen.

namespace qf {

#define QF_PROGRAM_TEXTS(X)                                                                   \
    X(StatusIdle, 253, u"Idle")                                                               \
    X(StatusStarting, 252, u"Starting...")                                                    \
    X(StatusErrorStarting, 124, u"Error starting")                                            \
    X(StatusStarted, 122, u"Started")                                                         \
    X(StatusStopped, 118, u"Stopped")                                                         \
    X(StatusErrorStopping, 123, u"Error stopping")                                            \
    X(StatusStopping, 129, u"Stopping")                                                       \
    X(ClientAsRemoteHost, 119, u"~\\_Client_/~")                                              \
    X(Unavailable, 265, u"Unavailable")                                                       \
    X(ColumnStatus, 95, u"Status")                                                            \
    X(ColumnProtocol, 96, u"Protocol")                                                        \
    X(ColumnLocalIP, 97, u"Local IP")                                                         \
    X(ColumnLocalPort, 98, u"Local port")                                                     \
    X(ColumnRemoteHost, 99, u"Remote host")                                                   \
    X(ColumnRemotePort, 100, u"Remote port")                                                  \
    X(ColumnNote, 236, u"Admin's note")                                                       \
    X(ColumnOnOff, 94, u"On / Off")                                                           \
    X(ColumnStandardOptions, 262, u"Standard options")                                        \
    X(ColumnAdvancedOptions, 261, u"Advanced options")                                        \
    X(ColumnMAC, 263, u"MAC address")                                                         \
    X(ColumnAdapter, 264, u"Adapter name")                                                    \
    X(ColumnSessions, 269, u"Sessions")                                                       \
    X(ColumnOLMAC, 279, u"OL MAC Address")                                                    \
    X(ColumnOLAdapter, 280, u"OL Adapter Name")                                               \
    X(ColumnOLAddress, 281, u"OL Address")                                                    \
    X(ColumnOLPort, 282, u"OL Port")                                                          \
    X(NothingSelected, 125, u"There is no currently selected port-forwarding-operation.")     \
    X(NothingSelectedTitle, 126, u"No item selected")                                         \
    X(NotWhileStoppingTitle, 128, u"Not while stopping")                                      \
    X(NoDeleteWhileStopping, 130, u"You may not delete this item while it is stopping.")      \
    X(ConfirmDelete, 131, u"Are you sure you wish to delete the currently selected")          \
    X(ConfirmTitle, 132, u"Are you sure?")                                                    \
    X(ConfirmDeleteAll, 147, u"Are you sure you wish to delete all current port forwards?")   \
    X(PFOsCreated, 19, u"The port forwards (PFOs) were created successfully!")                \
    X(NoPFOsInClipboard, 29, u"No PFOs were found in the clipboard.")                         \
    X(TwoSessions, 111, u"2 sessions")                                                        \
    X(EnumeratingInterfaces, 1004, u"Please wait while network interfaces are enumerated...") \
    X(NullAddressInRange, 160, u"The IP address range must not contain a NULL IP.")           \
    X(Nope, 161, u"Nope")                                                                     \
    X(UnableToCreateFile, 171, u"was unable to create/open the file.")                        \
    X(ClearEverything, 172, u"This will clear all dialog fields and filter lists")            \
    X(LogEntryTemplate, 1002, u"\\r\\n[#DAT]\t#E\t#P\t#CIP:#CPort -> #LIP:#LPort")            \
    X(CaptureFileNameTemplate, 1011, u"[#DAT]_#LIP,#LPort_#CIP,#CPort_#SOD.txt")              \
    X(SessionAccepted, 143, u"Session accepted")                                              \
    X(SessionEnded, 134, u"Session ended")                                                    \
    X(TranslationCredit, 249, u"") /* only translations give one */

#define QF_GENERAL_TEXTS(X)                                                               \
    X(ErrorOccurred, 12, u"An error occurred")                                            \
    X(AbnormalCondition, 25, u"Abnormal condition encountered")                           \
    X(NewerSettingsFile, 26, u"The settings file appears to be from a newer version")     \
    X(ForeignSettingsFile, 27, u"The settings file is either not from this program")      \
    X(NoHostName, 52, u"Cannot resolve a NULL hostname.")                                 \
    X(UnableToResolve, 53, u"Unable to resolve hostname:")                                \
    X(CommandLineTitle, 58, u"Command-line parameters")                                   \
    X(DateTemplate, 62, u"yyyy.MM.dd - HH:mm:ss.fff")                                     \
    X(Success, 73, u"Success")                                                            \
    X(Failure, 74, u"Failure")                                                            \
    X(Passed, 109, u"Passed")                                                             \
    X(Failed, 110, u"Failed")                                                             \
    X(CommandLineOptions, 111, u"Available command-line options:")                        \
    X(UnableToOpenForReading, 117, u"was unable to open the file for reading")            \
    X(UnableToReverseResolve, 124, u"Unable to reverse resolve address.")                 \
    X(Enabled, 142, u"Enabled")                                                           \
    X(Disabled, 143, u"Disabled")                                                         \
    X(ServiceInstalled, 608, u"is now complete.")                                         \
    X(ServiceInstalledTitle, 609, u"Installation Successful")                             \
    X(ServiceInstallFailed, 637, u"An error was encountered while attempting to install") \
    X(ServiceRemoved, 641, u"The removal was successful.")                                \
    X(LogTail, 148, u"Log Tail")                                                          \
    X(ConnectionLost, 150, u"The connection to the server has been lost.")                \
    X(ConnectionLostTitle, 151, u"Connection lost")

#define QF_TEXT_ID(name, id, english) name = id,
enum class ProgramText : int { QF_PROGRAM_TEXTS(QF_TEXT_ID) };
enum class GeneralText : int { QF_GENERAL_TEXTS(QF_TEXT_ID) };
#undef QF_TEXT_ID

}  // namespace qf

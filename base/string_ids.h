/*
 * Two X-macro lists tie each name to a numbered table entry and its English text. Each entry is
 * one X(name, id, text) call, and the caller decides what X makes of it. Below, QF_TEXT_ID keeps
 * only the name and id, so each list becomes a scoped enum whose values are the table numbers. The
 * two lists number separate tables, so one number can appear in both for unrelated texts, and
 * within the program list several names share one number.
 */
#pragma once
// The entries of the string tables that the code names, with the English text (or a part of
// it) each stands for. A test reads the built-in English tables and checks every entry here
// against them, so a number that drifts from its text fails there rather than on screen.

namespace qf {

// Entries follow no order of number and the numbers leave gaps; each value is explicit, so moving
// an entry changes nothing. Every line but the last ends in a backslash, so a new last entry needs
// one added to the line above it. Names must differ because each becomes an enumerator, but
// numbers may repeat: HelpBounceCaption reuses 181 from BounceOption, so both are one value. In
// LogEntryTemplate the doubled backslashes keep the four characters \r\n as written, while \t is
// one real tab.
#define QF_PROGRAM_TEXTS(X)                                                                       \
    X(StatusIdle, 253, u"Idle")                                                                   \
    X(StatusStarting, 252, u"Starting...")                                                        \
    X(StatusErrorStarting, 124, u"Error starting")                                                \
    X(StatusStarted, 122, u"Started")                                                             \
    X(StatusStopped, 118, u"Stopped")                                                             \
    X(StatusErrorStopping, 123, u"Error stopping")                                                \
    X(StatusStopping, 129, u"Stopping")                                                           \
    X(ClientAsRemoteHost, 119, u"~\\_Client_/~")                                                  \
    X(Unavailable, 265, u"Unavailable")                                                           \
    X(ColumnStatus, 95, u"Status")                                                                \
    X(ColumnProtocol, 96, u"Protocol")                                                            \
    X(ColumnLocalIP, 97, u"Local IP")                                                             \
    X(ColumnLocalPort, 98, u"Local port")                                                         \
    X(ColumnRemoteHost, 99, u"Remote host")                                                       \
    X(ColumnRemotePort, 100, u"Remote port")                                                      \
    X(ColumnNote, 236, u"Admin's note")                                                           \
    X(ColumnOnOff, 94, u"On / Off")                                                               \
    X(ColumnStandardOptions, 262, u"Standard options")                                            \
    X(ColumnAdvancedOptions, 261, u"Advanced options")                                            \
    X(ColumnMAC, 263, u"MAC address")                                                             \
    X(ColumnAdapter, 264, u"Adapter name")                                                        \
    X(ColumnSessions, 269, u"Sessions")                                                           \
    X(ColumnOLMAC, 279, u"OL MAC Address")                                                        \
    X(ColumnOLAdapter, 280, u"OL Adapter Name")                                                   \
    X(ColumnOLAddress, 281, u"OL Address")                                                        \
    X(ColumnOLPort, 282, u"OL Port")                                                              \
    X(NothingSelected, 125, u"There is no currently selected port-forwarding-operation.")         \
    X(NothingSelectedTitle, 126, u"No item selected")                                             \
    X(NotWhileStoppingTitle, 128, u"Not while stopping")                                          \
    X(NoDeleteWhileStopping, 130, u"You may not delete this item while it is stopping.")          \
    X(ConfirmDelete, 131, u"Are you sure you wish to delete the currently selected")              \
    X(ConfirmTitle, 132, u"Are you sure?")                                                        \
    X(ConfirmDeleteAll, 147, u"Are you sure you wish to delete all current port forwards?")       \
    X(PFOsCreated, 19, u"The port forwards (PFOs) were created successfully!")                    \
    X(NoPFOsInClipboard, 29, u"No PFOs were found in the clipboard.")                             \
    X(TwoSessions, 111, u"2 sessions")                                                            \
    X(EnumeratingInterfaces, 1004, u"Please wait while network interfaces are enumerated...")     \
    X(NullAddressInRange, 160, u"The IP address range must not contain a NULL IP.")               \
    X(Nope, 161, u"Nope")                                                                         \
    X(UnableToCreateFile, 171, u"was unable to create/open the file.")                            \
    X(ClearEverything, 172, u"This will clear all dialog fields and filter lists")                \
    X(StaticFiltersTitle, 144, u"Static IP address filters for the selected PFO")                 \
    X(ResolverCaption, 146, u"Host name resolver")                                                \
    X(CopyToFilters, 149, u"Copy to filters")                                                     \
    X(AcceptRangesCaption, 150, u"Accept IPs in the following ranges:")                           \
    X(RejectRangesCaption, 151, u"Reject IPs in the following ranges:")                           \
    X(LoadFilterProfile, 152, u"Load filter profile")                                             \
    X(SaveFilterProfile, 153, u"Save filter profile")                                             \
    X(RangeFrom, 157, u"From:")                                                                   \
    X(RangeTo, 158, u"To:")                                                                       \
    X(ProfileFilesFilter, 163, u"QMFP Files (*.QMFP)|*.QMFP|")                                    \
    X(EnableIPFiltering, 187, u"Enable IP filtering")                                             \
    X(DynamicFilterPath, 229, u"Path of the text-file containing the filtering rules:")           \
    X(DynamicFiltersTitle, 230, u"Dynamic Text-File IP filters for the selected PFO")             \
    X(DynamicFilterInterval, 231, u"Interval at which to check the text-file for updates")        \
    X(DynamicApplyToExisting, 232, u"Apply to existing connections on text-file update.")         \
    X(EnableDynamicFiltering, 233, u"Enable IP filtering from text-file")                         \
    X(PositiveEntriesLoaded, 283, u"positive entries were successfully loaded.")                  \
    X(NegativeEntriesLoaded, 284, u"negative entries were successfully loaded.")                  \
    X(LogEntryTemplate, 1002, u"\\r\\n[#DAT]\t#E\t#P\t#CIP:#CPort -> #LIP:#LPort")                \
    X(CaptureFileNameTemplate, 1011, u"[#DAT]_#LIP,#LPort_#CIP,#CPort_#SOD.txt")                  \
    X(SessionAccepted, 143, u"Session accepted")                                                  \
    X(SessionEnded, 134, u"Session ended")                                                        \
    X(RangeCreatorMenu, 14, u"Port forwarding range creator")                                     \
    X(CopyAllPFOsMenu, 21, u"Copy all PFOs to clipboard")                                         \
    X(PastePFOsMenu, 22, u"Paste PFOs from clipboard")                                            \
    X(HelpLinkCaptions, 30, u"Command line options|")                                             \
    X(CopyWholePFOMenu, 31, u"Copy whole PFO to clipboard")                                       \
    X(CopyRemoteAddressMenu, 32, u"--[RemoteAddressAndPort]--")                                   \
    X(CopyLocalAddressMenu, 33, u"--[LocalAddressAndPort]--")                                     \
    X(HelpErrorStarting, 41, u"I get \"Error starting\"")                                         \
    X(HelpMinimiseOnStartup, 42, u"Making Ferrox automatically start")                            \
    X(HelpErrorStartingText, 43, u"was unable to listen")                                         \
    X(HelpMinimiseOnStartupText, 44, u"Steps to accomplish this:")                                \
    X(AutoLogTitle, 11, u"configuration for automatic logging")                                   \
    X(AutoLogToFile, 12, u"Automatically log connection events to a text file.")                  \
    X(AutoLogPath, 13, u"Path to the text file:")                                                 \
    X(ConfigurePFO, 15, u"Configure the PFO")                                                     \
    X(RangeCreatorNote, 16, u"enter only the first port number for each range.")                  \
    X(PortCount, 17, u"Number of ports:")                                                         \
    X(CreatePFOs, 18, u"Create the PFOs")                                                         \
    X(Parameters, 20, u"Parameters:")                                                             \
    X(LogEntryFormat, 23, u"Log-entry format (shared by log file and log tail):")                 \
    X(UpdateInterval, 24, u"Log-file update interval:")                                           \
    X(Seconds, 25, u"seconds")                                                                    \
    X(NoLogBadIP, 26, u"Do not log connection attempts from blocked IP addresses.")               \
    X(InvalidFilePath, 27, u"The file path entered is not valid.")                                \
    X(ZeroInterval, 28, u"The update interval must not be zero.")                                 \
    X(MiscellaneousTitle, 71, u"Miscellaneous settings for")                                      \
    X(DataFormatting, 76, u"Data formatting")                                                     \
    X(MACBinding, 259, u"Enable interface binding based on MAC address.")                         \
    X(InterfaceCheckerBox, 266, u"Check resolvable local interfaces")                             \
    X(AutoApplyAdvanced, 268, u"Automatically apply latest used Advanced Options")                \
    X(WelcomeTitle, 270, u"Welcome to ")                                                          \
    X(WelcomeText, 271, u"Below you can choose some basic customisation options:")                \
    X(WelcomeColumns, 272, u"Which columns of the PFO (forwards) list should be expanded?")       \
    X(WelcomeCommonColumns, 273, u"Expand only the commonly used columns.")                       \
    X(WelcomeAllColumns, 274, u"Expand all available columns.")                                   \
    X(ResetStatisticsOnStart, 277, u"Reset the data statistics on start or restart")              \
    X(LogEntryHelp, 902, u"#DAT -- Date and Time.")                                               \
    X(AlignmentHelp, 903, u"Normally, the log entries will be aligned by column.")                \
    X(CaptureAppendNote, 1000, u"the data from the connection will be appended")                  \
    X(LogEntryTemplateLong, 1001, u"Local IP: #LIP, Local port: #LPort")                          \
    X(LogEntryTemplateFull, 1003, u"#RHost:#RPort#G#Z")                                           \
    X(DataLogTitle, 1006, u"Data logging settings for ")                                          \
    X(CombineDirections, 1009, u"Combine both directions into one file.")                         \
    X(LogTransferredData, 1010, u"Log transferred data to disk.")                                 \
    X(CaptureHelp, 1012, u"#SOD -- Source of data")                                               \
    X(CaptureTemplateGroup, 1013, u"Filename syntax for dump files")                              \
    X(CaptureTemplateMissing, 1014, u"a filename syntax must be specified.")                      \
    X(CaptureFolder, 1016, u"Relative path of the folder for storing data dump files")            \
    X(ListCaption, 101, u"Port-forwarding-operations (PFOs):")                                    \
    X(GlobalStatus, 102, u"Global status")                                                        \
    X(ThreadCount, 103, u"Current number of threads:")                                            \
    X(SessionCount, 104, u"Current number of sessions:")                                          \
    X(TotalSessions, 105, u"Total number of sessions since start:")                               \
    X(ClientBytes, 106, u"Total data from client-side since start:")                              \
    X(ServerBytes, 107, u"Total data from server-side since start:")                              \
    X(ClientRate, 108, u"Current data rate from client side:")                                    \
    X(ServerRate, 109, u"Current data rate from server side:")                                    \
    X(CollectiveRate, 112, u"Collective data rate:")                                              \
    X(SelectedStatus, 115, u"Status of currently selected operation")                             \
    X(NoEditWhileStopping, 127, u"You may not edit this item while it is stopping.")              \
    X(AutoLogMenu, 206, u"Automatic-logging")                                                     \
    X(PFOMenu, 207, u"PFO")                                                                       \
    X(EnableAll, 208, u"Enable All")                                                              \
    X(DisableAll, 209, u"Disable All")                                                            \
    X(DeleteAll, 210, u"Delete All")                                                              \
    X(RestartStarted, 267, u"Restart the Started")                                                \
    X(ExpandedProfile, 275, u"Use expanded column profile")                                       \
    X(CompactProfile, 276, u"Use compact column profile")                                         \
    X(DataLogMenu, 1005, u"Data logging")                                                         \
    X(OptionsTitle, 174, u"Port forwarding options")                                              \
    X(RemoteSideGroup, 176, u"Host to forward connections to")                                    \
    X(LocalInterfaceLabel, 178, u"Local interface IP address (blank for all):")                   \
    X(RemoteHostLabel, 180, u"Remote host address:")                                              \
    X(BounceOption, 181, u"Use client's IP address (bounce).")                                    \
    X(MaxSessionsLabel, 183, u"Maximum simultaneous sessions:")                                   \
    X(UDPTimeoutLabel, 184, u"UDP session inactivity timeout")                                    \
    X(RefreshList, 185, u"Refresh list")                                                          \
    X(ForwardICMPOption, 186, u"Forward ICMP messages for UDP errors.")                           \
    X(MaxSessionsZero, 188, u"Maximum simultaneous sessions must not be zero.")                   \
    X(UDPTimeoutTooShort, 189, u"Minimum valid UDP session inactivity timeout is 1000.")          \
    X(LocalPortRange, 190, u"The local port must be between 1 and 65535.")                        \
    X(RemotePortRange, 191, u"The remote port must be between 1 and 65535.")                      \
    X(CloseSessionsQuestion, 192, u"There is currently one or more session")                      \
    X(CloseSessionsTitle, 193, u"Continue and close current sessions?")                           \
    X(OLPortLabel, 194, u"OL binding port:")                                                      \
    X(OLAddressLabel, 195, u"Outbound-Local (OL) binding address")                                \
    X(OLPortRange, 196, u"The Outbound-Local (OL) port must be between 0 and 65535.")             \
    X(ControlCharacterRefused, 1017, u"The text contains control characters")                     \
    X(RangeBoundNotAddress, 1018,                                                                 \
      u"The following IP address range bound is not a valid IP address: %s")                      \
    X(RemoteHostMissing, 1019,                                                                    \
      u"A remote host address must be entered, or the client's IP address used (bounce).")        \
    X(OutboundBindOption, 248, u"Bind outbound connections to listening interface.")              \
    X(AddressReuseOption, 256, u"Allow local interface addresses to be re-used.")                 \
    X(UDPPortBindOption, 257, u"Bind outbound UDP connections to destination port")               \
    X(ReuseWithPortBind, 258, u"Problems may result if local interface address reuse")            \
    X(AdvancedOptionsTitle, 260, u"Advanced port forwarding options")                             \
    X(UnresolvableAddress, 278, u"The following address is not currently resolvable:")            \
    X(TCPNoDelayOption, 285, u"Disable the TCP Nagle algorithm")                                  \
    X(TCPKeepAliveOption, 286, u"Send periodic out-of-band (OOB) TCP keep-alive packets")         \
    X(ContextHelp, 900, u"Context-specific help")                                                 \
    X(HelpTCPNoDelay, 901, u"The TCP Nagle algorithm was designed")                               \
    X(HelpTCPKeepAlive, 904, u"Out-of-band (OOB) TCP keep-alive")                                 \
    X(HelpMaxSessions, 905, u"Purpose:")                                                          \
    X(HelpUDPTimeout, 906, u"maximum inactivity time for a session of type UDP")                  \
    X(HelpOutboundBind, 908, u"Bind outbound connections to listening interface (Outbound_Bind)") \
    X(HelpUDPPortBind, 909, u"(UDP_Port_Bind)")                                                   \
    X(HelpAddressReuse, 910, u"(Address_ReUse)")                                                  \
    X(HelpBounce, 911, u"Use client's IP address (bounce):")                                      \
    X(TranslationCredit, 249, u"") /* only translations give one */                               \
    X(HelpDTFIPFCaption, 230, u"Dynamic Text-File IP filters for the selected PFO")               \
    X(HelpBounceCaption, 181, u"Use client's IP address (bounce).")                               \
    X(HelpMaxSessionsCaption, 183, u"Maximum simultaneous sessions:")                             \
    X(HelpUDPTimeoutCaption, 184, u"UDP session inactivity timeout")                              \
    X(HelpOutboundBindCaption, 248, u"Bind outbound connections to listening interface.")         \
    X(HelpUDPPortBindCaption, 257, u"Bind outbound UDP connections to destination port")          \
    X(HelpAddressReUseCaption, 256, u"Allow local interface addresses to be re-used.")            \
    X(HelpAcceptListCaption, 150, u"Accept IPs in the following ranges:")                         \
    X(HelpRejectListCaption, 151, u"Reject IPs in the following ranges:")                         \
    X(HelpNoDelayCaption, 285, u"Disable the TCP Nagle algorithm")                                \
    X(HelpKeepAliveCaption, 286, u"Send periodic out-of-band (OOB) TCP keep-alive packets")       \
    X(HelpDTFIPF, 907, u"Introduction:")                                                          \
    X(HelpAddressReUse, 910, u"(Address_ReUse):")                                                 \
    X(HelpAcceptList, 155, u"The IP address list of acceptance")                                  \
    X(HelpRejectList, 156, u"The IP address list of rejection")                                   \
    X(HelpNoDelay, 901, u"The TCP Nagle algorithm was designed")                                  \
    X(HelpKeepAlive, 904, u"Out-of-band (OOB) TCP keep-alive")

// Numbers here count within the general table, apart from the program table: 12 here is
// ErrorOccurred, while the program list gives 12 to AutoLogToFile. A name could appear in both
// lists, since each list feeds its own scoped enum. Texts need not be unique either: InstallButton
// and InstallAsService both hold "Install " under 606 and 634. Some texts, such as
// CharactersRemaining, carry a placeholder like %ld as part of the English.
#define QF_GENERAL_TEXTS(X)                                                                    \
    X(ErrorOccurred, 12, u"An error occurred")                                                 \
    X(AbnormalCondition, 25, u"Abnormal condition encountered")                                \
    X(NewerSettingsFile, 26, u"The settings file appears to be from a newer version")          \
    X(ForeignSettingsFile, 27, u"The settings file is either not from this program")           \
    X(NoHostName, 52, u"Cannot resolve a NULL hostname.")                                      \
    X(UnableToResolve, 53, u"Unable to resolve hostname:")                                     \
    X(CommandLineTitle, 58, u"Command-line parameters")                                        \
    X(DateTemplate, 62, u"yyyy.MM.dd - HH:mm:ss.fff")                                          \
    X(Success, 73, u"Success")                                                                 \
    X(Failure, 74, u"Failure")                                                                 \
    X(Passed, 109, u"Passed")                                                                  \
    X(Failed, 110, u"Failed")                                                                  \
    X(CommandLineOptions, 111, u"Available command-line options:")                             \
    X(UnableToOpenForReading, 117, u"was unable to open the file for reading")                 \
    X(UnableToReverseResolve, 124, u"Unable to reverse resolve address.")                      \
    X(UnableToOpenForWriting, 118, u"was unable to open the file for writing")                 \
    X(OperationCompleted, 119, u"The operation completed successfully")                        \
    X(Cancel, 2, u"Cancel")                                                                    \
    X(Load, 35, u"Load")                                                                       \
    X(Save, 36, u"Save")                                                                       \
    X(Resolve, 81, u"Resolve")                                                                 \
    X(FilterOptionsHeading, 105, u"Options for filtering by IP address")                       \
    X(TestUsingFilters, 108, u"Test using filters")                                            \
    X(ReverseResolve, 129, u"Reverse resolve")                                                 \
    X(ClearAllFields, 130, u"Clear all fields")                                                \
    X(Browse, 78, u"Browse")                                                                   \
    X(Enabled, 142, u"Enabled")                                                                \
    X(Disabled, 143, u"Disabled")                                                              \
    X(ServiceInstalled, 608, u"is now complete.")                                              \
    X(ServiceInstalledTitle, 609, u"Installation Successful")                                  \
    X(ServiceInstallFailed, 637, u"An error was encountered while attempting to install")      \
    X(VisitUpdatesPage, 3, u"Visit the updates page")                                          \
    X(UpdatesAvailable, 4, u"Updates are available")                                           \
    X(NoUpdatesAvailable, 5, u"No updates are available")                                      \
    X(ResponseNotUnderstood, 6, u"Server response not understood")                             \
    X(RequestForComments, 7, u"Request for Comments")                                          \
    X(SendComment, 8, u"Send comment")                                                         \
    X(CommentInvitation, 9, u"The form below lets you send your comments")                     \
    X(PrivacyNotice, 10, u"Privacy Notice:")                                                   \
    X(ServerResponse, 11, u"Server response")                                                  \
    X(ServerConnectError, 13, u"An error occurred while attempting to connect to the server:") \
    X(CharactersRemaining, 14, u"%ld characters remaining.")                                   \
    X(VersionCheckerNotFound, 15, u"The version checker was not found by the server.")         \
    X(VersionCheckError, 16, u"An error occurred while trying to check the version.")          \
    X(DoNotShowAgain, 92, u"In the future, do not show this dialog.")                          \
    X(InstallerTitle, 600, u"Installer")                                                       \
    X(InstallFolderLabel, 601, u"Installation folder path:")                                   \
    X(CreateDesktopEntry, 602, u"Create Desktop shortcut.")                                    \
    X(CreateMenuEntry, 603, u"Create Start Menu shortcut.")                                    \
    X(RunAfterInstall, 604, u"Run program when installation is complete.")                     \
    X(InstallForAllUsers, 605, u"Create shortcuts (if any) for all users of computer.")        \
    X(InstallButton, 606, u"Install ")                                                         \
    X(InstallCopyFailed, 607, u"There was an error copying a file.")                           \
    X(ExtendedMenuEntries, 613, u"Create extended Start Menu shortcuts.")                      \
    X(LocalHelp, 615, u"Local Help")                                                           \
    X(UninstallEntry, 617, u"Uninstall ")                                                      \
    X(RemoverTitle, 618, u"Remover")                                                           \
    X(RemoveQuestion, 619, u"Click the button below to remove ")                               \
    X(RemoveButton, 620, u"Completely remove")                                                 \
    X(UnableToRemove, 621, u"I was unable to remove the executable file")                      \
    X(InstallVersionQuestion, 623, u"Would you like to install version ")                      \
    X(ReinstallQuestion, 624, u"Would you like to re-install ")                                \
    X(OfferAnswers, 625, u"Install now|Just run the program|Cancel")                           \
    X(InstallQuestion, 626, u"Would you like to install ")                                     \
    X(KeepSettingsFile, 632, u"I am updating an existing installation.")                       \
    X(InstallAsService, 634, u"Install ")                                                      \
    X(ImportSettings, 635, u"Import my settings from the previous version installation.")      \
    X(InstallInProgress, 636, u"Installation is in progress...")                               \
    X(RemovalInProgress, 638, u"Removal is in progress...")                                    \
    X(ServiceRemoved, 641, u"The removal was successful.")                                     \
    X(Apply, 1, u"Apply")                                                                      \
    X(OldValue, 20, u"Old value:")                                                             \
    X(NewValue, 21, u"New value:")                                                             \
    X(Close, 34, u"Close")                                                                     \
    X(CheckForUpdates, 42, u"Check for updates")                                               \
    X(TrayGroup, 44, u"-- System Tray settings --")                                            \
    X(TrayIconBox, 45, u"Show icon in System Tray.")                                           \
    X(TrayOnlyWhenMinimised, 46, u"Only when minimised.")                                      \
    X(HideWhenMinimised, 47, u"Hide taskbar button when minimised.")                           \
    X(MinimiseOnStartup, 48, u"Minimise program shortly after it begins.")                     \
    X(MinimiseOnClose, 49, u"Exit only when \"Exit\" is chosen.")                              \
    X(MinimiseOnEscape, 50, u"Minimise when Esc key is pressed.")                              \
    X(OtherMinimisation, 51, u"-- Other minimisation settings --")                             \
    X(DateTimeParameters, 60, u"Date and time parameters:")                                    \
    X(Default, 61, u"Default")                                                                 \
    X(DateTokens, 63, u"yyyy = Year in four digits;")                                          \
    X(AboutTitle, 71, u"About ")                                                               \
    X(BitsPerSecond, 83, u"Show data rate in bits (as opposed to bytes) per second.")          \
    X(WebListeningInterface, 94, u"Local (listening) interface")                               \
    X(ListeningPort, 95, u"Local (listening) port")                                            \
    X(Password, 96, u"Password")                                                               \
    X(MaxClients, 97, u"Maximum simultaneous clients (by IP)")                                 \
    X(MaxConnectionsPerIP, 98, u"Maximum simultaneous connections (per IP)")                   \
    X(EnableWebInterface, 99, u"Enable the Web configuration interface.")                      \
    X(Refresh, 100, u"Refresh")                                                                \
    X(CheckUpdatesOnStartup, 112, u"Check for updates on program startup.")                    \
    X(LockToEdges, 113, u"Lock moving windows to work-area edges.")                            \
    X(DesktopColours, 114, u"theme colours instead of built-in profile.")                      \
    X(NoAskInstall, 115, u"Ask not about installation upon program execution.")                \
    X(FontSizeLabel, 123, u"Dialog font size (may require program restart)")                   \
    X(BindOnlyWhileUp, 144, u"Bind the ports only while the network interface is up")          \
    X(IPv4Localhost, 146, u"Resolve \"localhost\" and blank using their IPv4 variants")        \
    X(ElevationTitle, 629, u"") /* missing from the English table */                           \
    X(ElevationQuestion, 639, u"Service installation or removal requires administrative")      \
    X(RestartFailed, 642, u"I was unable to restart the program.")                             \
    X(ServiceBox, 643, u"This program is installed as a system service")                       \
    X(AutostartBox, 644, u"This program starts when you log in")                               \
    X(LogTail, 148, u"Log Tail")                                                               \
    X(ConnectionLost, 150, u"The connection to the server has been lost.")                     \
    X(ConnectionLostTitle, 151, u"Connection lost")                                            \
    X(Okay, 0, u"Okay")                                                                        \
    X(TextFilesFilter, 18, u"Text Files (*.txt)|*.txt|")                                       \
    X(Minimise, 28, u"Minimise")                                                               \
    X(Restore, 30, u"Restore")                                                                 \
    X(Exit, 32, u"Exit")                                                                       \
    X(Start, 38, u"Start")                                                                     \
    X(Stop, 39, u"Stop")                                                                       \
    X(HelpMenu, 40, u"Help")                                                                   \
    X(About, 41, u"About")                                                                     \
    X(MinimisationOptions, 43, u"Minimisation and System Tray options")                        \
    X(DateTimeFormat, 59, u"Date and time format")                                             \
    X(SaveAs, 37, u"Save As")                                                                  \
    X(Undo, 64, u"Undo")                                                                       \
    X(Cut, 65, u"Cut")                                                                         \
    X(Copy, 66, u"Copy")                                                                       \
    X(Paste, 67, u"Paste")                                                                     \
    X(Delete, 68, u"Delete")                                                                   \
    X(SelectAll, 69, u"Select All")                                                            \
    X(ShowPublicAddress, 70, u"Show my Internet IP address")                                   \
    X(ForceExitQuestion, 86, u"force kill the current process")                                \
    X(ForceExit, 87, u"Force Exit")                                                            \
    X(CloseQuestion, 88, u"When X is clicked")                                                 \
    X(CloseAnswers, 89, u"Minimise on X | Hide in system tray on X | Exit on X")               \
    X(EscapeQuestion, 90, u"When ESC is pressed, would you like me to minimise?")              \
    X(EscapeAnswers, 91, u"Minimise on ESC | Hide in system tray on ESC | Do nothing on ESC")  \
    X(WebInterface, 93, u"HTTP Web control interface")                                         \
    X(Edit, 101, u"Edit")                                                                      \
    X(ViewInBrowser, 102, u"View in Web browser")                                              \
    X(WebNotRunning, 103, u"The Web daemon is not currently running.")                         \
    X(TrayQuestion, 106, u"hide in the System Tray than simply minimise?")                     \
    X(TrayTitle, 107, u"Minimise to the System Tray?")                                         \
    X(New, 121, u"New")                                                                        \
    X(CopyURL, 122, u"Copy URL to clipboard")                                                  \
    X(FileMenu, 133, u"File")                                                                  \
    X(SettingsMenu, 134, u"Settings")                                                          \
    X(Miscellaneous, 136, u"Miscellaneous")                                                    \
    X(HelpTopics, 137, u"Help topics")                                                         \
    X(LanguageMenu, 138, u"Language")                                                          \
    X(ChangeLanguage, 139, u"Change")                                                          \
    X(ViewMenu, 140, u"View")                                                                  \
    X(ViewSettingsFolder, 145, u"View the settings folder")                                    \
    X(ResetStatistics, 149, u"Reset data statistics")                                          \
    X(InvalidValue, 23, u"Invalid value specified")                                            \
    X(ListeningInterface, 132, u"Listening interface and port")                                \
    X(Configure, 141, u"Configure")                                                            \
    X(Feedback, 163, u"Feedback")                                                              \
    X(IPFilters, 104, u"IP filters")                                                           \
    X(OtherChoice, 147, u"Other (please specify)")                                             \
    X(OverwriteQuestion, 120, u"Are you sure you wish to overwrite this file?")                \
    X(Disconnected, 162, u"Disconnected")

// Expands one entry to an enumerator with an explicit value and drops the English text, so
// X(StatusIdle, 253, u"Idle") becomes StatusIdle = 253,. The comma after the last entry is allowed
// in an enum. The macro is undefined right after the two enums, so any other expansion of the
// lists must supply its own X.
#define QF_TEXT_ID(name, id, english) name = id,
// Repeated numbers make aliases: BounceOption and HelpBounceCaption are both 181, so a switch
// cannot list both as case labels, and a value cast from 181 cannot tell which name was meant.
// Being scoped, the enum converts to int or to GeneralText only through a cast.
enum class ProgramText : int { QF_PROGRAM_TEXTS(QF_TEXT_ID) };
// GeneralText::ErrorOccurred and ProgramText::AutoLogToFile both cast to 12 but name different
// texts, so a bare number has meaning only together with the enum, and so the table, it came from.
enum class GeneralText : int { QF_GENERAL_TEXTS(QF_TEXT_ID) };
#undef QF_TEXT_ID

}  // namespace qf

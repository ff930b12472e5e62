#include "setup/service_unit.h"

#include <fmt/format.h>

#include <cctype>

#include "base/text_tools.h"
#include "platform/files.h"
#include "platform/process.h"

namespace qf {
namespace {

const std::string kUnitName = "Ferrox.service";

// The executable word: systemd undoes quotes, C escapes and "%%" there, but expands no
// variables, and refuses a name that still holds a quote, a backslash or a control character.
bool SystemdTakesAsExecutable(TextView path) {
    for (char16_t c : path)
        if (c < 0x20 || c == 0x7f || c == u'"' || c == u'\'' || c == u'\\') return false;
    return true;
}

Text QuotedExecutable(TextView path) {
    Text quoted = u"\"";
    for (char16_t c : path) {
        if (c == u'%') quoted += u'%';
        quoted += c;
    }
    return quoted + u"\"";
}

// An argument: "%" is a specifier, "$" a variable, "\" an escape; a line break would end the
// line.
Text QuotedArgument(TextView value) {
    Text quoted = u"\"";
    for (char16_t c : value) {
        if (c == u'%')
            quoted += u"%%";
        else if (c == u'$')
            quoted += u"$$";
        else if (c == u'\\' || c == u'"')
            quoted += Text(u"\\") + c;
        else if (c < 0x20 || c == 0x7f)
            quoted += Utf8ToText(fmt::format("\\x{:02x}", unsigned(c)));
        else
            quoted += c;
    }
    return quoted + u"\"";
}

// A path systemd will not take as an executable is handed to the shell as an argument; the
// shell replaces itself with the program, which so stays the service's main process.
Text ExecutableWord(TextView path) {
    if (SystemdTakesAsExecutable(path)) return QuotedExecutable(path);
    return u"/bin/sh -c \"exec \\\"$$0\\\" \\\"$$@\\\"\" " + QuotedArgument(path);
}

ServiceResult Failure(const SysError& error) {
    return {error.kind() == ErrorKind::PermissionDenied ? "ERROR_ACCESS_DENIED" : "ERROR_UNKNOWN",
            error.Message()};
}

// systemctl's own words for a refusal; anything else is unknown.
ServiceResult CommandFailure(const CommandOutput& output) {
    const bool denied = output.errors.find("Access denied") != std::string::npos ||
                        output.errors.find("authentication required") != std::string::npos;
    std::string message = output.errors;
    while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back())))
        message.pop_back();
    if (message.empty()) message = fmt::format("exit status {}", output.exitCode);
    return {denied ? "ERROR_ACCESS_DENIED" : "ERROR_UNKNOWN", message};
}

ServiceResult Systemctl(const ServiceManager& manager, std::vector<std::string> arguments) {
    if (manager.systemctl.empty()) return {};
    arguments.insert(arguments.begin(), manager.systemctl);
    auto ran = RunCommand(arguments);
    if (!ran) return Failure(ran.error());
    if (ran->exitCode != 0) return CommandFailure(*ran);
    return {};
}

// What a network daemon needs of the system: its sockets (AF_NETLINK for the interface list and
// the kernel's socket tables), its files, its threads; nothing of the kernel's settings,
// devices, other namespaces or new privileges.
constexpr TextView kSandbox =
    u"NoNewPrivileges=yes\nPrivateTmp=yes\nPrivateDevices=yes\nProtectKernelTunables=yes\n"
    u"ProtectKernelModules=yes\nProtectKernelLogs=yes\nProtectControlGroups=yes\n"
    u"ProtectClock=yes\nProtectHostname=yes\nProtectProc=invisible\nProcSubset=pid\n"
    u"PrivateMounts=yes\n"
    u"RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK\nRestrictNamespaces=yes\n"
    u"RestrictRealtime=yes\nRestrictSUIDSGID=yes\nLockPersonality=yes\n"
    u"MemoryDenyWriteExecute=yes\nRemoveIPC=yes\nUMask=0077\nSystemCallArchitectures=native\n"
    u"SystemCallFilter=@system-service\nSystemCallFilter=~@privileged\n"
    u"SystemCallErrorNumber=EPERM\n";

}  // namespace

ServiceManager ServiceManager::FromEnvironment() {
    ServiceManager manager{"/etc/systemd/system", "systemctl", "/run/systemd/system"};
    if (auto folder = EnvironmentValue("FERROX_UNIT_FOLDER")) manager.unitFolder = *folder;
    // A replaced systemctl stands in for the whole service manager.
    if (auto command = EnvironmentValue("FERROX_SYSTEMCTL")) {
        manager.systemctl = *command;
        manager.runningMarker.clear();
    }
    return manager;
}

std::string ServiceManager::unitPath() const { return unitFolder + "/" + kUnitName; }

Text ServiceCommandLine(TextView executablePath, TextView settingsFolder) {
    return ExecutableWord(TrimCharacters(executablePath, u"\"")) +
           u" -Service -SettingsFolderPath " + QuotedArgument(settingsFolder);
}

Text ServiceUnitText(TextView executablePath, TextView settingsFolder, TextView account) {
    Text unit = u"[Unit]\nDescription=" + Text(kServiceDisplayName) +
                u"\nDocumentation=man:quillmark-ferrox(1)"
                u"\nAfter=network-online.target\nWants=network-online.target\n\n"
                u"[Service]\nType=notify\nNotifyAccess=main\nExecStart=" +
                ServiceCommandLine(executablePath, settingsFolder) +
                u"\nExecReload=/bin/kill -HUP $MAINPID\n";
    // Low ports and the raw ICMP socket; root keeps reading and writing a settings folder that
    // belongs to the user who installed the service.
    Text capabilities = u"CAP_NET_BIND_SERVICE CAP_NET_RAW";
    if (account.empty()) {
        capabilities += u" CAP_DAC_OVERRIDE";
        // The settings folder may be anywhere, a home included: only the system stays read-only.
        unit += u"ProtectSystem=full\n";
    } else {
        // The account's own folder in /var/lib, made by systemd; everything else is read-only
        // and the homes are out of sight.
        unit += u"User=" + Text(account) + u"\nGroup=" + Text(account) + u"\nStateDirectory=" +
                Text(StateDirectoryName(settingsFolder)) +
                u"\nStateDirectoryMode=0700\nProtectSystem=strict\nProtectHome=yes\n";
    }
    unit += u"AmbientCapabilities=" + capabilities + u"\nCapabilityBoundingSet=" + capabilities +
            u"\n" + Text(kSandbox) +
            u"LimitNOFILE=65536\nTimeoutStopSec=90\n\n"
            u"[Install]\nWantedBy=multi-user.target\n";
    return unit;
}

TextView StateDirectoryName(TextView settingsFolder) {
    constexpr TextView kStateRoot = u"/var/lib/";
    if (!settingsFolder.starts_with(kStateRoot)) return {};
    return settingsFolder.substr(kStateRoot.size());
}

ServiceResult InstallService(const ServiceManager& manager, TextView executablePath,
                             TextView settingsFolder) {
    if (!manager.runningMarker.empty() &&
        QueryPath(manager.runningMarker).kind != PathKind::Directory)
        return {"ERROR_INVALID_HANDLE", "systemd is not running on this system"};
    auto written = CreateNewFile(manager.unitPath(),
                                 TextToUtf8(ServiceUnitText(executablePath, settingsFolder)), 0644);
    if (!written) {
        if (written.error().kind() == ErrorKind::AlreadyExists)
            return {"ERROR_SERVICE_EXISTS", manager.unitPath() + " exists already"};
        return Failure(written.error());
    }
    ServiceResult result = Systemctl(manager, {"daemon-reload"});
    if (result.succeeded()) result = Systemctl(manager, {"enable", kUnitName});
    if (!result.succeeded()) {
        // Not installed after all: a unit left behind would make the next attempt "exist".
        RemoveFile(manager.unitPath());
        Systemctl(manager, {"daemon-reload"});
    }
    return result;
}

ServiceResult RemoveService(const ServiceManager& manager) {
    if (QueryPath(manager.unitPath()).kind == PathKind::Missing)
        return {"ERROR_SERVICE_DOES_NOT_EXIST", manager.unitPath() + " does not exist"};
    if (ServiceResult disabled = Systemctl(manager, {"disable", kUnitName}); !disabled.succeeded())
        return disabled;
    if (auto removed = RemoveFile(manager.unitPath()); !removed) return Failure(removed.error());
    return Systemctl(manager, {"daemon-reload"});
}

ServiceResult StopService(const ServiceManager& manager) {
    return Systemctl(manager, {"stop", kUnitName});
}

ServiceState QueryService(const ServiceManager& manager) {
    ServiceState state;
    if (manager.systemctl.empty()) return state;
    auto shown =
        RunCommand({manager.systemctl, "show", kUnitName, "-p", "LoadState,ActiveState,ExecStart"});
    if (!shown || shown->exitCode != 0) return state;
    const std::string& out = shown->output;
    state.exists = out.find("LoadState=not-found") == std::string::npos &&
                   out.find("LoadState=") != std::string::npos;
    state.running = out.find("ActiveState=active") != std::string::npos;
    // ExecStart={ path=/opt/x/quillmark-ferrox ; argv[]=... }
    if (const size_t at = out.find("path="); at != std::string::npos) {
        const size_t end = out.find(" ;", at);
        state.executablePath = Utf8ToText(out.substr(at + 5, end - at - 5));
    }
    return state;
}

bool ServiceRunsExecutable(const ServiceState& service, TextView executablePath) {
    return service.exists && service.running && !service.executablePath.empty() &&
           RealPath(TextToUtf8(service.executablePath)) == RealPath(TextToUtf8(executablePath));
}

}  // namespace qf

#include "ui/qt/desktop_front_end.h"

#include "config/product.h"
#include "ui/qt/setup_windows.h"

namespace qf {
namespace {

// QApplication keeps references to these for its whole life.
int argumentCount = 1;
char programName[] = "quillmark-ferrox";
char* arguments[] = {programName, nullptr};

}  // namespace

DesktopFrontEnd::DesktopFrontEnd(Settings& settings, const TextCatalog& texts)
    : application_(std::make_unique<QApplication>(argumentCount, arguments)),
      loop_(std::make_unique<QtEventLoop>()),
      settings_(settings),
      texts_(texts),
      prompts_(settings, texts) {
    QApplication::setApplicationName(ToQString(kProductName));
    // A window hidden in the tray is not a reason to end; the shutdown ends the loop.
    QApplication::setQuitOnLastWindowClosed(false);
}

DesktopFrontEnd::~DesktopFrontEnd() {
    window_.reset();
    loop_.reset();
}

void DesktopFrontEnd::ShowMainWindow(MainWindowController& controller, DesktopHooks hooks) {
    window_ =
        std::make_unique<MainWindowView>(controller, settings_, texts_, prompts_, std::move(hooks));
    window_->ShowFirstTime();
}

bool DesktopFrontEnd::ShowInstaller(InstallerForm& form,
                                    const std::function<bool(const InstallerForm&)>& install) {
    InstallerBox box(settings_, texts_, form, install);
    return box.exec() == QDialog::Accepted;
}

bool DesktopFrontEnd::ShowRemover(const std::function<void()>& remove) {
    RemovalBox box(settings_, texts_, remove);
    return box.exec() == QDialog::Accepted;
}

}  // namespace qf

#pragma once
// The main window on the desktop: draws the controller's list, status fields, title and
// buttons, builds its menus from the menu data of ui/, and forwards every click, key and
// command. The PFO logic stays in the controller; the minimise, tray, Escape and close rules in
// WindowBehaviour. GUI thread only.

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <array>
#include <memory>

#include "base/string_ids.h"
#include "ui/front_end.h"
#include "ui/qt/dialog_commands.h"
#include "ui/qt/filter_dialogs.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/pfo_options_dialog.h"
#include "ui/qt/pfo_table_model.h"
#include "ui/window_behaviour.h"

class QMenu;
class QSystemTrayIcon;
class QGroupBox;

namespace qf {

class MainWindowView : public QMainWindow, public MainWindowObserver {
  public:
    MainWindowView(MainWindowController& controller, Settings& settings, const TextCatalog& texts,
                   QtPrompts& prompts, DesktopHooks hooks);
    ~MainWindowView() override;

    // The first layout: the saved rectangle fitted into the screen, the saved state, and the
    // minimise at start when asked for.
    void ShowFirstTime();

    // Every command of the menus, buttons and keys.
    void RunCommand(int command);
    // Captions, menus, column titles and title in the current language.
    void Retranslate();

    // The context menu the list shows for its selected rows (the PFO menu when none is).
    std::unique_ptr<QMenu> MakeListMenu();
    QTableView& List() { return *list_; }
    QSystemTrayIcon* Tray() { return tray_.get(); }
    DialogCommands& Dialogs() { return *dialogs_; }

    // MainWindowObserver.
    void RowsReset() override;
    void CellChanged(size_t row, int column) override;
    void StatusChanged() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct StatusField {
        QLabel* caption;
        QLabel* value;
        ProgramText text;
    };

    void BuildWidgets();
    void BuildMenuBar();
    std::unique_ptr<QMenu> BuildMenu(const Menu& items);
    void FillMenu(QMenu& menu, const Menu& items);
    void ApplyListLook();
    void ApplyLayout();
    void ReadLayout();
    void PushSelection();
    void SyncSelection();
    void ShowListMenuAt(const QPoint& globalPos);
    void ShowHeaderMenu(const QPoint& pos);
    void StoreGeometry();
    void OnMinimised();
    void Restore();
    void Shutdown();
    void UpdateTray(bool wanted);
    // After the minimisation or miscellaneous settings: tray icon, face and list look again.
    void TrayUpdate();
    void ChooseLanguage();
    OptionsDialogHooks OptionsHooks();
    FilterDialogContext FilterContext();
    // The options dialog on a PFO that is in no list (a new one, the range creator's
    // template): Okay writes into it. True when confirmed.
    bool ConfigureNewPFO(QWidget* owner, const PFOPtr& pfo);
    void CreatePFOWithDialog();
    void EditSelectedPFOs();
    void ShowHelp();
    void ViewInBrowser();
    void UpdateTrayTooltip();

    MainWindowController& controller_;
    Settings& settings_;
    const TextCatalog& texts_;
    QtPrompts& prompts_;
    const DesktopHooks hooks_;
    QtClipboard clipboard_;
    WindowBehaviour behaviour_;
    PFOTableModel model_;

    QLabel* listCaption_ = nullptr;
    QTableView* list_ = nullptr;
    QGroupBox* globalGroup_ = nullptr;
    QGroupBox* selectedGroup_ = nullptr;
    std::vector<StatusField> fields_;
    QLabel* nothingSelected_ = nullptr;      // says so while no PFO is selected
    QLabel* startError_ = nullptr;           // why the selected PFO did not start; hidden otherwise
    std::array<QPushButton*, 5> buttons_{};  // New, Edit, Delete, Start, Stop
    std::unique_ptr<QSystemTrayIcon> tray_;
    QTimer trayTooltipTimer_;
    std::unique_ptr<QMenu> trayMenu_;
    std::unique_ptr<DialogCommands> dialogs_;
    QPoint lastPosition_;  // followers move by the difference

    bool applyingLayout_ = false;   // the header moves and resizes as the layout says
    bool syncing_ = false;          // the selection is being set from the controller
    bool minimiseHandled_ = false;  // the current minimise has had its rules applied
    bool wasMaximized_ = false;
    bool shuttingDown_ = false;
    bool laidOut_ = false;
};

}  // namespace qf

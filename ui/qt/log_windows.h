#pragma once
// The logging windows on the desktop: the automatic-logging and data-logging settings dialogs
// (modal, drawing their logic objects), and the log tail window, a modeless window that lives
// as long as the main window and is only shown and hidden.

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <functional>

#include "ui/log_settings.h"
#include "ui/log_tail.h"

namespace qf {

// `dateFormat` opens the date and time format box.
void RunAutoLogSettings(QWidget* owner, AutoLogSettingsDlg& dialog, const Settings& settings,
                        const TextCatalog& texts, const std::function<void()>& dateFormat);
void RunDataLogSettings(QWidget* owner, DataLogSettingsDlg& dialog, const Settings& settings,
                        const TextCatalog& texts);

class LogTailWindow : public QDialog {
  public:
    // Polls every 10 ms while shown; colours each entry by its kind.
    LogTailWindow(QWidget* leader, LogTailDlg& logic, Settings& settings, const TextCatalog& texts);

    // The show command: shown in its normal state at its place beside the leader, or raised
    // when it shows already.
    void ShowBesideLeader();
    // The leader moved by `delta`: the window keeps its place beside it.
    void FollowLeader(QPoint delta);
    void Retranslate();
    QPlainTextEdit& Text() { return *text_; }
    QLineEdit& FilterField() { return *filter_; }
    // One tick of the 10 ms poll (tests call it to avoid waiting).
    void Poll();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Append(const std::vector<LogTailEntry>& entries);
    void Rebuild();
    void StoreGeometry();

    QWidget* leader_;
    LogTailDlg& logic_;
    Settings& settings_;
    const TextCatalog& texts_;
    QPlainTextEdit* text_;
    QLineEdit* filter_;
    QTimer poll_;
    bool closing_ = false;  // hidden because it was closed, not minimised with the leader
    bool following_ = false;
};

}  // namespace qf

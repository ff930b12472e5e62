#pragma once
// The installer, the remover and the feedback form on the desktop. They draw the forms of
// ui/setup_forms.h and forward their buttons; what the buttons do is the caller's.

#include <QDialog>
#include <functional>

#include "base/text_catalog.h"
#include "config/settings.h"
#include "ui/front_end.h"
#include "ui/setup_forms.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qf {

class InstallerBox : public QDialog {
  public:
    using Install = std::function<bool(const InstallerForm&)>;
    InstallerBox(const Settings& settings, const TextCatalog& texts, InstallerForm& form,
                 Install install);

  private:
    QCheckBox* AddCheck(GeneralText caption, bool* value, const char* name);
    void Refresh();
    void RunInstall();

    const TextCatalog& texts_;
    InstallerForm& form_;
    Install install_;
    QLineEdit* folder_ = nullptr;
    QCheckBox* extended_ = nullptr;
    QCheckBox* service_ = nullptr;
};

class RemovalBox : public QDialog {
  public:
    RemovalBox(const Settings& settings, const TextCatalog& texts, std::function<void()> remove);
};

// `atExit` adds the "do not show this again" box, which sets RequestForComments.ShowOnExit.
class FeedbackBox : public QDialog {
  public:
    using Send = std::function<FeedbackAnswer(const Text& comment)>;
    FeedbackBox(QWidget* owner, Settings& settings, const TextCatalog& texts, bool atExit,
                Send send);

  private:
    void CommentChanged();
    void SendComment();

    Settings& settings_;
    const TextCatalog& texts_;
    Send send_;
    QPlainTextEdit* comment_ = nullptr;
    QLabel* remaining_ = nullptr;
    QPushButton* sendButton_ = nullptr;
};

}  // namespace qf

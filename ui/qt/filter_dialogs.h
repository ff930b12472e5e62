#pragma once
// The two filter dialogs of a PFO. StaticFilterDialog edits the accept and reject lists with
// the resolver, test and profile tools; DynamicFilterDialog edits the text-file filter's path,
// interval and apply-to-existing switch and loads the file as a trial. Both draw a FilterEditor
// and forward every button to it; the editor decides and keeps the values.

#include <QDialog>
#include <functional>

#include "base/text_catalog.h"
#include "config/settings.h"
#include "forms/filter_editor.h"
#include "ui/user_prompts.h"

class QLineEdit;
class QListWidget;
class QCheckBox;
class QPushButton;

namespace qf {

// Asks for a file to load (`save` false) or to save, starting in `folder`; empty when the user
// cancels. The dialogs use the platform's file dialog unless told otherwise.
using FileChooser = std::function<QString(QWidget* owner, bool save, const QString& folder)>;

class StaticFilterDialog : public QDialog {
  public:
    StaticFilterDialog(QWidget* owner, FilterEditor& editor, const Settings& settings,
                       const TextCatalog& texts, FileChooser chooseFile = {});

    // After exec() answered Accepted: the edited lists (and the fields remembered).
    FilterRanges Result() { return editor_.CommitStatic(); }

  protected:
    void accept() override;

  private:
    struct SideWidgets {
        QLineEdit* from;
        QLineEdit* to;
        QPushButton* add;
        QPushButton* remove;
        QListWidget* list;
    };

    QWidget* BuildSide(SideWidgets& widgets, RangeSide FilterFields::*side, ProgramText caption,
                       const QString& name);
    QPushButton* ToolButton(const QString& name, const Text& caption, std::function<void()> tool);
    // Takes the typed texts into the editor, runs `tool`, draws the editor's fields.
    void Run(const std::function<void()>& tool);
    void Draw();
    void ChooseProfile(bool save);

    FilterEditor& editor_;
    const Settings& settings_;
    const TextCatalog& texts_;
    FileChooser chooseFile_;
    QLineEdit* hostName_ = nullptr;
    SideWidgets accept_{}, reject_{};
};

class DynamicFilterDialog : public QDialog {
  public:
    // Okay writes into `target` (the PFO being edited) and stays open when the editor refuses.
    DynamicFilterDialog(QWidget* owner, FilterEditor& editor, PFO& target, const Settings& settings,
                        const TextCatalog& texts, FileChooser chooseFile = {});

    void accept() override;

  private:
    void Take();

    FilterEditor& editor_;
    PFO& target_;
    QLineEdit* file_ = nullptr;
    QLineEdit* interval_ = nullptr;
    QCheckBox* applyToExisting_ = nullptr;
};

// What opening a filter dialog needs. GUI thread only.
struct FilterDialogContext {
    EngineState& engine;
    Settings& settings;  // the values the dialogs remember are stored here on Okay
    const TextCatalog& texts;
    UserPrompts& prompts;
    PathContext paths;
};

// Opens the static filter dialog on `lists` (the options dialog's working lists); true when
// the user confirmed, and then `lists` holds the edited lists.
bool EditStaticFilters(QWidget* owner, const FilterDialogContext& context, FilterRanges& lists);
// Opens the dynamic filter dialog on `target` (the PFO being edited, which must not run);
// true when the user confirmed, and then `target` holds the new settings.
bool EditDynamicFilter(QWidget* owner, const FilterDialogContext& context, PFO& target);

}  // namespace qf

/*
 * Both dialogs hold their form by reference and write into it, so the form must outlive the
 * window. For PFOOptionsDlg the engine state, settings and text catalog must outlive it too.
 * PFOOptionsDlg keeps a pointer to each field it builds, plus one Row per remote line. It takes
 * its outside actions from its own copy of OptionsDialogHooks rather than calling them directly:
 * the interface listing, the address check, the busy title and the filter windows. The accessors
 * return those widget pointers as they are.
 */
#pragma once
// The PFO options window (PFOOptionsDlg) and the advanced options window
// (PFOAdvancedOptionsDlg): they draw PFOOptionsForm and AdvancedOptionsForm, read the fields
// back into the form, and show its messages and questions. GUI thread only.

#include <QDialog>
#include <functional>
#include <vector>

#include "config/settings.h"
#include "forms/advanced_options_form.h"
#include "forms/pfo_options_form.h"
#include "net/interfaces.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QWidget;

namespace qf {

// Held by value in the dialog. Only interfaces has a default; the other members start as empty
// std::function objects until the caller sets them.
struct OptionsDialogHooks {
    InterfaceSource interfaces = EnumerateInterfaces;
    SpecificationCheck resolves;               // Okay's resolution of the addresses
    std::function<void(bool busy)> busyTitle;  // the main window's "Please wait" title
    // The filter dialogs, over the options dialog `owner`.
    std::function<void(QWidget* owner, PFOOptionsForm&)> staticFilter;
    std::function<void(QWidget* owner, PFOOptionsForm&)> dynamicFilter;
};

class PFOAdvancedOptionsDlg : public QDialog {
  public:
    PFOAdvancedOptionsDlg(AdvancedOptionsForm& form, const Settings& settings,
                          const TextCatalog& texts, QWidget* owner);
    // Casts the option straight to an index with no bounds check, so it must map to 0 through 4.
    QCheckBox* Box(AdvancedOption option) { return boxes_[size_t(option)]; }

  private:
    AdvancedOptionsForm& form_;
    // All five start as null pointers.
    std::array<QCheckBox*, 5> boxes_{};
};

class PFOOptionsDlg : public QDialog {
  public:
    PFOOptionsDlg(PFOOptionsForm& form, EngineState& engine, const Settings& settings,
                  const TextCatalog& texts, OptionsDialogHooks hooks, QWidget* owner);

    void accept() override;

    // The fields, for the widget tests.
    QLineEdit* Field(OptionsField field, size_t row = 0) const;
    QComboBox* LocalInterface() const { return localIP_; }
    QCheckBox* Bounce() const { return bounce_; }
    QRadioButton* UDP() const { return udp_; }
    QCheckBox* ForwardICMP() const { return icmp_; }
    QToolButton* AddRowButton() const { return addRow_; }
    // row must be below RowCount(), since the vector is indexed without a check.
    QToolButton* RemoveRowButton(size_t row) const { return rows_[row].remove; }
    QPushButton* AdvancedButton() const { return advanced_; }
    size_t RowCount() const { return rows_.size(); }

  private:
    // One removable line of the remote list: its remove button and its port and host fields.
    struct Row {
        QToolButton* remove;
        QLineEdit* port;
        QLineEdit* host;
    };

    void Build();
    QWidget* BuildListeningGroup();
    QWidget* BuildRemoteGroup();
    QWidget* BuildLimitsGroup();
    QWidget* BuildFilterGroup();
    QToolButton* HelpButton(ProgramText text);
    void ShowValues();
    void ReadFields();
    void ShowRows();
    void ApplyEnabling();
    void RefreshInterfaces();
    void OpenAdvancedOptions();
    void FocusField(const FieldRef& field);

    PFOOptionsForm& form_;
    EngineState& engine_;
    const Settings& settings_;
    const TextCatalog& texts_;
    OptionsDialogHooks hooks_;

    QLineEdit* localPort_ = nullptr;
    QComboBox* localIP_ = nullptr;
    QLineEdit* remotePort_ = nullptr;
    QLineEdit* remoteHost_ = nullptr;
    QCheckBox* bounce_ = nullptr;
    QToolButton* addRow_ = nullptr;
    QGridLayout* rowGrid_ = nullptr;
    // RowCount() reports this size, and RemoveRowButton indexes into it.
    std::vector<Row> rows_;
    QLineEdit* olPort_ = nullptr;
    QComboBox* olAddress_ = nullptr;
    QRadioButton* tcp_ = nullptr;
    QRadioButton* udp_ = nullptr;
    QPushButton* advanced_ = nullptr;
    QLineEdit* maxSessions_ = nullptr;
    QLineEdit* udpTimeout_ = nullptr;
    QCheckBox* icmp_ = nullptr;
    QCheckBox* ipFilter_ = nullptr;
    QCheckBox* dtfipFilter_ = nullptr;
};

}  // namespace qf

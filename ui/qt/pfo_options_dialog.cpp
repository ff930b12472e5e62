/*
 * Edits a PFO's options and its advanced options through form objects that own the values and
 * rules; the dialogs only move values between widgets and those forms. ShowValues writes the form
 * into the widgets, and ReadFields writes the widgets back into the form. Every action that lets
 * the form change values (adding or removing a destination row, a filter's Configure) reads the
 * fields first, changes the form, then shows it again, so typed input survives the rebuild. Okay
 * reads the fields, lets PFOOptionsForm::Okay check them with prompts owned by this dialog and a
 * resolver shown under a wait cursor, and closes only when the result says so. Otherwise it
 * focuses the field the form names.
 */
#include "ui/qt/pfo_options_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/value_codecs.h"
#include "ui/qt/dialog_face.h"
#include "ui/qt/message_boxes.h"

namespace qf {
namespace {

// Okay's messages and questions in the desktop's boxes, owned by the dialog.
class DialogPrompts : public OptionsPrompts {
  public:
    // Okay's error messages go to a QtPrompts owned by the given widget, always with the Error
    // icon.
    DialogPrompts(const Settings& settings, const TextCatalog& texts, QWidget* owner)
        : prompts_(settings, texts) {
        prompts_.SetOwner(owner);
    }
    void ShowError(TextView title, TextView text) override {
        prompts_.ShowMessage(title, text, MessageIcon::Error);
    }
    bool AskYesNo(TextView title, TextView text) override { return prompts_.AskYesNo(title, text); }

  private:
    QtPrompts prompts_;
};

QString Caption(const TextCatalog& texts, ProgramText text) {
    return ToQString(texts.Program(text));
}

QString Caption(const TextCatalog& texts, GeneralText text) {
    return ToQString(texts.General(text));
}

QString NumberText(int32_t value) { return ToQString(FormatIntegerText(value)); }

// Wide enough for any port or time-out, no wider.
QLineEdit* NumberEdit(QWidget* parent, const QString& name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("000000000000")));
    return edit;
}

// "+", "-" and "?": as small as their text allows at any font size.
QToolButton* SmallButton(const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    return button;
}

// A one-button box titled with the context-help caption shows the given help text.
void ShowHelp(QWidget* owner, const Settings& settings, const TextCatalog& texts,
              ProgramText text) {
    OkayMessageBox(owner, settings, texts, texts.Program(ProgramText::ContextHelp),
                   texts.Program(text));
}

struct AdvancedRow {
    AdvancedOption option;
    ProgramText caption;
    ProgramText help;
};

// This order is the order of the checkbox rows. boxes_ is indexed by the option's value, not by
// position in this table.
constexpr std::array<AdvancedRow, 5> kAdvancedRows = {{
    {AdvancedOption::Outbound_Bind, ProgramText::OutboundBindOption, ProgramText::HelpOutboundBind},
    {AdvancedOption::UDP_Port_Bind, ProgramText::UDPPortBindOption, ProgramText::HelpUDPPortBind},
    {AdvancedOption::Address_ReUse, ProgramText::AddressReuseOption, ProgramText::HelpAddressReuse},
    {AdvancedOption::TCP_NoDelay, ProgramText::TCPNoDelayOption, ProgramText::HelpTCPNoDelay},
    {AdvancedOption::TCP_KeepAlive, ProgramText::TCPKeepAliveOption, ProgramText::HelpTCPKeepAlive},
}};

// Okay is wired to QDialog::accept. In PFOOptionsDlg that call reaches its override, so validation
// runs before the dialog closes.
QDialogButtonBox* OkayCancelButtons(QDialog& dialog, const TextCatalog& texts) {
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(Caption(texts, GeneralText::Okay), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("okay"));
    buttons->addButton(Caption(texts, GeneralText::Cancel), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

}  // namespace

// The lambdas below keep references to settings and texts. Both must outlive the dialog.
PFOAdvancedOptionsDlg::PFOAdvancedOptionsDlg(AdvancedOptionsForm& form, const Settings& settings,
                                             const TextCatalog& texts, QWidget* owner)
    : QDialog(owner), form_(form) {
    setObjectName(QStringLiteral("face"));
    setWindowTitle(Caption(texts, ProgramText::AdvancedOptionsTitle));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    for (const AdvancedRow& row : kAdvancedRows) {
        auto* box = new QCheckBox(Caption(texts, row.caption), this);
        box->setChecked(OptionFlag(form_.values, row.option));
        connect(box, &QCheckBox::toggled, this,
                [this, &settings, &texts, option = row.option](bool on) {
                    // Toggle updates the form and may return a warning. The warning is shown in an
                    // information box with an empty title, and the box stays checked.
                    if (const auto warning = form_.Toggle(option, on)) {
                        QtPrompts prompts(settings, texts);
                        prompts.SetOwner(this);
                        prompts.ShowMessage(u"", *warning, MessageIcon::Information);
                    }
                });
        auto* help = SmallButton(QStringLiteral("?"), this);
        connect(help, &QToolButton::clicked, this, [this, &settings, &texts, text = row.help] {
            ShowHelp(this, settings, texts, text);
        });
        const int line = grid->rowCount();
        grid->addWidget(box, line, 0);
        grid->addWidget(help, line, 1, Qt::AlignTop);
        // Each box is stored under its option's numeric value.
        boxes_[size_t(row.option)] = box;
    }
    grid->setColumnStretch(0, 1);
    layout->addLayout(grid);
    layout->addWidget(OkayCancelButtons(*this, texts));
    // The face is applied last so that it reaches every widget built above.
    ApplyDialogFace(*this, settings);
}

PFOOptionsDlg::PFOOptionsDlg(PFOOptionsForm& form, EngineState& engine, const Settings& settings,
                             const TextCatalog& texts, OptionsDialogHooks hooks, QWidget* owner)
    : QDialog(owner),
      form_(form),
      engine_(engine),
      settings_(settings),
      texts_(texts),
      hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("face"));
    setWindowTitle(Caption(texts_, ProgramText::OptionsTitle));
    // With no resolver check supplied, one built on the engine is used.
    if (!hooks_.resolves) hooks_.resolves = ResolverCheck(engine_);
    // Build must come first because both later steps use its widgets. RefreshInterfaces fills the
    // address lists while they still hold no text. ShowValues then puts the form's values over
    // them.
    Build();
    RefreshInterfaces();
    ShowValues();
    ApplyDialogFace(*this, settings_);
}

void PFOOptionsDlg::Build() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildListeningGroup());
    layout->addWidget(BuildRemoteGroup());
    layout->addWidget(BuildLimitsGroup());
    layout->addWidget(BuildFilterGroup());
    layout->addWidget(OkayCancelButtons(*this, texts_));
    layout->setSizeConstraint(QLayout::SetFixedSize);  // grows and shrinks with the rows
}

QWidget* PFOOptionsDlg::BuildListeningGroup() {
    auto* group = new QGroupBox(Caption(texts_, GeneralText::ListeningInterface), this);
    auto* grid = new QGridLayout(group);
    localPort_ = NumberEdit(group, QStringLiteral("localPort"));
    grid->addWidget(new QLabel(Caption(texts_, ProgramText::ColumnLocalPort) + ':', group), 0, 0);
    grid->addWidget(localPort_, 0, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(Caption(texts_, ProgramText::LocalInterfaceLabel), group), 1, 0, 1,
                    3);
    localIP_ = new QComboBox(group);
    localIP_->setObjectName(QStringLiteral("localIP"));
    localIP_->setEditable(true);
    localIP_->setInsertPolicy(QComboBox::NoInsert);
    // The form decides from the typed local address whether the ICMP option shows. icmp_ is built
    // later in Build, so this text must not change before Build finishes. RefreshInterfaces blocks
    // this signal while it refills the list.
    connect(localIP_, &QComboBox::editTextChanged, this, [this](const QString& text) {
        icmp_->setVisible(form_.LocalIPTyped(FromQString(text)));
    });
    grid->addWidget(localIP_, 2, 0, 1, 2);
    auto* refresh = new QPushButton(Caption(texts_, ProgramText::RefreshList), group);
    // Either Refresh button refills both address lists.
    connect(refresh, &QPushButton::clicked, this, &PFOOptionsDlg::RefreshInterfaces);
    grid->addWidget(refresh, 2, 2);
    grid->setColumnStretch(1, 1);
    return group;
}

QWidget* PFOOptionsDlg::BuildRemoteGroup() {
    auto* group = new QGroupBox(Caption(texts_, ProgramText::RemoteSideGroup), this);
    auto* layout = new QVBoxLayout(group);

    auto* bounceLine = new QHBoxLayout;
    bounce_ = new QCheckBox(Caption(texts_, ProgramText::BounceOption), group);
    connect(bounce_, &QCheckBox::toggled, this, &PFOOptionsDlg::ApplyEnabling);
    bounceLine->addWidget(bounce_);
    bounceLine->addWidget(HelpButton(ProgramText::HelpBounce));
    bounceLine->addStretch();
    layout->addLayout(bounceLine);

    // The "+" and the remote port and host head the grid; each extra row puts its "-" under
    // the "+", its port under the port and its host under the host.
    rowGrid_ = new QGridLayout;
    rowGrid_->addWidget(new QLabel(Caption(texts_, ProgramText::ColumnRemotePort) + ':', group), 0,
                        1);
    rowGrid_->addWidget(new QLabel(Caption(texts_, ProgramText::RemoteHostLabel), group), 0, 2);
    addRow_ = SmallButton(QStringLiteral("+"), group);
    addRow_->setObjectName(QStringLiteral("addDestination"));
    // ReadFields runs first because ShowRows rebuilds the rows from the form. AddDestinationRow
    // reports whether a row was added. Focus goes to the last row's port when any rows exist, even
    // if no row was added.
    connect(addRow_, &QToolButton::clicked, this, [this] {
        ReadFields();
        if (AddDestinationRow(form_.values)) ShowRows();
        if (!rows_.empty()) rows_.back().port->setFocus();
    });
    rowGrid_->addWidget(addRow_, 1, 0);
    remotePort_ = NumberEdit(group, QStringLiteral("remotePort"));
    rowGrid_->addWidget(remotePort_, 1, 1);
    remoteHost_ = new QLineEdit(group);
    remoteHost_->setObjectName(QStringLiteral("remoteHost"));
    rowGrid_->addWidget(remoteHost_, 1, 2);
    rowGrid_->setColumnStretch(2, 1);
    layout->addLayout(rowGrid_);

    auto* ol = new QGridLayout;
    olPort_ = NumberEdit(group, QStringLiteral("olPort"));
    ol->addWidget(new QLabel(Caption(texts_, ProgramText::OLPortLabel), group), 0, 0);
    ol->addWidget(olPort_, 0, 1, Qt::AlignLeft);
    ol->addWidget(new QLabel(Caption(texts_, ProgramText::OLAddressLabel), group), 1, 0, 1, 3);
    olAddress_ = new QComboBox(group);
    olAddress_->setObjectName(QStringLiteral("olAddress"));
    olAddress_->setEditable(true);
    olAddress_->setInsertPolicy(QComboBox::NoInsert);
    ol->addWidget(olAddress_, 2, 0, 1, 2);
    auto* refresh = new QPushButton(Caption(texts_, ProgramText::RefreshList), group);
    connect(refresh, &QPushButton::clicked, this, &PFOOptionsDlg::RefreshInterfaces);
    ol->addWidget(refresh, 2, 2);
    ol->setColumnStretch(1, 1);
    layout->addLayout(ol);
    return group;
}

QWidget* PFOOptionsDlg::BuildLimitsGroup() {
    auto* panel = new QWidget(this);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* protocol = new QHBoxLayout;
    tcp_ = new QRadioButton(QStringLiteral("TCP"), panel);
    udp_ = new QRadioButton(QStringLiteral("UDP"), panel);
    udp_->setObjectName(QStringLiteral("udp"));
    // The group makes the two radios exclusive. Checking one unchecks the other, so connecting
    // udp_ alone catches every protocol change.
    auto* choice = new QButtonGroup(panel);
    choice->addButton(tcp_);
    choice->addButton(udp_);
    connect(udp_, &QRadioButton::toggled, this, &PFOOptionsDlg::ApplyEnabling);
    protocol->addWidget(tcp_);
    protocol->addWidget(udp_);
    protocol->addStretch();
    // The caption comes from the form in ShowValues and is refreshed after the advanced dialog.
    advanced_ = new QPushButton(panel);
    advanced_->setObjectName(QStringLiteral("advanced"));
    connect(advanced_, &QPushButton::clicked, this, &PFOOptionsDlg::OpenAdvancedOptions);
    protocol->addWidget(advanced_);
    grid->addWidget(new QLabel(Caption(texts_, ProgramText::ColumnProtocol) + ':', panel), 0, 0);
    grid->addLayout(protocol, 0, 1, 1, 2);

    maxSessions_ = NumberEdit(panel, QStringLiteral("maxSessions"));
    grid->addWidget(new QLabel(Caption(texts_, ProgramText::MaxSessionsLabel), panel), 1, 0);
    grid->addWidget(maxSessions_, 1, 1);
    grid->addWidget(HelpButton(ProgramText::HelpMaxSessions), 1, 2, Qt::AlignLeft);
    udpTimeout_ = NumberEdit(panel, QStringLiteral("udpTimeout"));
    grid->addWidget(new QLabel(Caption(texts_, ProgramText::UDPTimeoutLabel), panel), 2, 0);
    grid->addWidget(udpTimeout_, 2, 1);
    grid->addWidget(HelpButton(ProgramText::HelpUDPTimeout), 2, 2, Qt::AlignLeft);
    grid->setColumnStretch(2, 1);

    icmp_ = new QCheckBox(Caption(texts_, ProgramText::ForwardICMPOption), panel);
    icmp_->setObjectName(QStringLiteral("icmp"));
    // The checkbox stays hidden until the typed local address makes LocalIPTyped answer true.
    icmp_->setVisible(false);
    grid->addWidget(icmp_, 3, 0, 1, 3);
    return panel;
}

QWidget* PFOOptionsDlg::BuildFilterGroup() {
    auto* panel = new QWidget(this);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    // Each filter gets a checkbox and a Configure button. The button is disabled when its hook is
    // empty. A click reads the fields, lets the hook edit the form, then shows every value again.
    auto add = [&](QCheckBox*& box, ProgramText caption, const QString& name,
                   const std::function<void(QWidget*, PFOOptionsForm&)>& open) {
        const int line = grid->rowCount();
        box = new QCheckBox(Caption(texts_, caption), panel);
        box->setObjectName(name);
        grid->addWidget(box, line, 0);
        auto* configure = new QPushButton(Caption(texts_, GeneralText::Configure), panel);
        configure->setObjectName(QStringLiteral("configure_") + name);
        configure->setEnabled(bool(open));
        connect(configure, &QPushButton::clicked, this, [this, open] {
            ReadFields();
            open(this, form_);
            ShowValues();
        });
        grid->addWidget(configure, line, 1);
    };
    add(ipFilter_, ProgramText::EnableIPFiltering, QStringLiteral("ipFilter"), hooks_.staticFilter);
    add(dtfipFilter_, ProgramText::EnableDynamicFiltering, QStringLiteral("dtfipFilter"),
        hooks_.dynamicFilter);
    grid->setColumnStretch(2, 1);
    return panel;
}

QToolButton* PFOOptionsDlg::HelpButton(ProgramText text) {
    auto* help = SmallButton(QStringLiteral("?"), this);
    connect(help, &QToolButton::clicked, this,
            [this, text] { ShowHelp(this, settings_, texts_, text); });
    return help;
}

// This ends in ShowRows, which also re-applies the face and the enabling rules.
void PFOOptionsDlg::ShowValues() {
    const PFOOptionsValues& values = form_.values;
    localPort_->setText(NumberText(values.localPort));
    localIP_->setEditText(ToQString(values.localIP));
    remotePort_->setText(NumberText(values.remotePort));
    remoteHost_->setText(ToQString(values.remoteHost));
    olPort_->setText(NumberText(values.olPort));
    olAddress_->setEditText(ToQString(values.olAddress));
    bounce_->setChecked(values.bounce);
    (values.protocol == Protocol::UDP ? udp_ : tcp_)->setChecked(true);
    maxSessions_->setText(NumberText(values.maxSessions));
    udpTimeout_->setText(NumberText(values.udpSessionTimeout));
    icmp_->setChecked(values.forwardICMPForUDP);
    ipFilter_->setChecked(values.enableIPFilter);
    dtfipFilter_->setChecked(values.enableDTFIPFilter);
    advanced_->setText(ToQString(form_.AdvancedCaption()));
    ShowRows();
}

// The local and OL addresses come from the combos' edit text, so typed entries count. The
// destinations are resized to the number of row widgets, so the form ends with exactly as many
// destinations as there are rows.
void PFOOptionsDlg::ReadFields() {
    PFOOptionsValues& values = form_.values;
    values.localPort = ReadNumberField(FromQString(localPort_->text()));
    values.localIP = FromQString(localIP_->currentText());
    values.remotePort = ReadNumberField(FromQString(remotePort_->text()));
    values.remoteHost = FromQString(remoteHost_->text());
    values.olPort = ReadNumberField(FromQString(olPort_->text()));
    values.olAddress = FromQString(olAddress_->currentText());
    values.bounce = bounce_->isChecked();
    values.protocol = udp_->isChecked() ? Protocol::UDP : Protocol::TCP;
    values.maxSessions = ReadNumberField(FromQString(maxSessions_->text()));
    values.udpSessionTimeout = ReadNumberField(FromQString(udpTimeout_->text()));
    values.forwardICMPForUDP = icmp_->isChecked();
    values.enableIPFilter = ipFilter_->isChecked();
    values.enableDTFIPFilter = dtfipFilter_->isChecked();
    // Each destination takes the host and port typed in the row with the same index.
    values.destinations.resize(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i)
        values.destinations[i] = {FromQString(rows_[i].host->text()),
                                  ReadNumberField(FromQString(rows_[i].port->text()))};
}

// Deleting the widgets also takes them out of rowGrid_. New rows are then built from the form at
// grid lines i + 2.
void PFOOptionsDlg::ShowRows() {
    for (Row& row : rows_) {
        delete row.remove;
        delete row.port;
        delete row.host;
    }
    rows_.clear();
    QWidget* group = remoteHost_->parentWidget();
    for (size_t i = 0; i < form_.values.destinations.size(); ++i) {
        const DestinationRow& destination = form_.values.destinations[i];
        Row row{SmallButton(QStringLiteral("-"), group),
                NumberEdit(group, QStringLiteral("destinationPort%1").arg(i)),
                new QLineEdit(group)};
        row.remove->setObjectName(QStringLiteral("removeDestination%1").arg(i));
        row.host->setObjectName(QStringLiteral("destinationHost%1").arg(i));
        // A port of 0 shows as an empty field.
        row.port->setText(destination.port ? NumberText(destination.port) : QString());
        row.host->setText(ToQString(destination.host));
        // Each "-" removes its own index. The fields are read first so that the other rows keep
        // their typed text.
        connect(row.remove, &QToolButton::clicked, this, [this, i] {
            ReadFields();
            RemoveDestinationRow(form_.values, i);
            ShowRows();
        });
        const int line = int(i) + 2;
        rowGrid_->addWidget(row.remove, line, 0);
        rowGrid_->addWidget(row.port, line, 1);
        rowGrid_->addWidget(row.host, line, 2);
        rows_.push_back(row);
    }
    // The face is applied again so that the new row widgets get it, and the enabling rules are
    // applied to them as well.
    ApplyDialogFace(*this, settings_);
    ApplyEnabling();
}

void PFOOptionsDlg::ApplyEnabling() {
    // Only bounce and protocol are copied from the widgets here, so Enabling sees the current
    // choices without a full ReadFields.
    form_.values.bounce = bounce_->isChecked();
    form_.values.protocol = udp_->isChecked() ? Protocol::UDP : Protocol::TCP;
    const OptionsEnabling enabling = form_.Enabling();
    remoteHost_->setEnabled(enabling.remoteHost);
    udpTimeout_->setEnabled(enabling.udpSessionTimeout);
    icmp_->setEnabled(enabling.forwardICMPForUDP);
    addRow_->setVisible(enabling.addDestination);
    for (const Row& row : rows_) {
        row.port->setEnabled(enabling.destinationPorts);
        row.host->setEnabled(enabling.destinationHosts);
    }
}

void PFOOptionsDlg::RefreshInterfaces() {
    // busyTitle is optional and brackets the enumeration. The interfaces hook is called
    // unconditionally, so it must be set.
    if (hooks_.busyTitle) hooks_.busyTitle(true);
    const std::vector<Text> choices = BuildInterfaceChoices(hooks_.interfaces());
    QStringList items;
    for (const Text& choice : choices) items << ToQString(choice);
    for (QComboBox* box : {localIP_, olAddress_}) {
        // Refilling changes the text on the way; the field keeps what was typed.
        const QSignalBlocker quiet(box);
        const QString typed = box->currentText();
        box->clear();
        box->addItems(items);
        box->setEditText(typed);
    }
    if (hooks_.busyTitle) hooks_.busyTitle(false);
}

void PFOOptionsDlg::OpenAdvancedOptions() {
    // The advanced dialog works on its own form built from the current values. Cancel leaves form_
    // untouched.
    AdvancedOptionsForm advanced(form_.values.advanced, texts_);
    PFOAdvancedOptionsDlg dialog(advanced, settings_, texts_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // On Okay, the advanced form's result replaces the stored advanced options.
    form_.values.advanced = advanced.Okay(engine_);
    advanced_->setText(ToQString(form_.AdvancedCaption()));
}

QLineEdit* PFOOptionsDlg::Field(OptionsField field, size_t row) const {
    switch (field) {
        case OptionsField::LocalPort: return localPort_;
        case OptionsField::LocalIP: return localIP_->lineEdit();
        case OptionsField::OLPort: return olPort_;
        case OptionsField::OLAddress: return olAddress_->lineEdit();
        case OptionsField::RemotePort: return remotePort_;
        case OptionsField::RemoteHost: return remoteHost_;
        // For a row past the existing rows there is no field, so nullptr is returned.
        case OptionsField::DestinationPort: return row < rows_.size() ? rows_[row].port : nullptr;
        case OptionsField::DestinationHost: return row < rows_.size() ? rows_[row].host : nullptr;
        case OptionsField::MaxSessions: return maxSessions_;
        // UDPSessionTimeout, and any value not listed, maps to the timeout field.
        case OptionsField::UDPSessionTimeout: break;
    }
    return udpTimeout_;
}

void PFOOptionsDlg::FocusField(const FieldRef& field) {
    // A field that does not exist is skipped, leaving focus where it was.
    if (QLineEdit* edit = Field(field.field, field.row)) {
        edit->setFocus();
        edit->selectAll();
    }
}

void PFOOptionsDlg::accept() {
    ReadFields();
    DialogPrompts prompts(settings_, texts_, this);
    // The resolver hook may take a while. It runs under a wait cursor that is restored before the
    // answer returns.
    const SpecificationCheck resolves = [this](TextView specification) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool found = hooks_.resolves(specification);
        QApplication::restoreOverrideCursor();
        return found;
    };
    const PFOOptionsForm::OkayResult result = form_.Okay(prompts, resolves);
    // When the result neither closes nor names a field, the dialog stays open with focus
    // unchanged.
    if (result.close) return QDialog::accept();
    if (result.focus) FocusField(*result.focus);
}

}  // namespace qf

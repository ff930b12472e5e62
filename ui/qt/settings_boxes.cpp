/*
 * Builds four modal settings windows, each as a dialog on the stack that lives only for the call.
 * Each box object owns the values and the Okay and Apply actions; the window only shows the box's
 * state and forwards clicks and typing to it. The lambdas capture locals by reference, which holds
 * because exec() returns only after the window closes and each connection's context is the dialog,
 * a local. Cancel only rejects, so it never calls into the box.
 */
#include "ui/qt/settings_boxes.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "base/string_ids.h"
#include "platform/local_time.h"
#include "ui/qt/dialog_parts.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/text_field_menu.h"

namespace qf {
namespace {

constexpr int kPreviewTicks = 10;  // the preview is redrawn every tenth 10 ms tick

// Wraps by default; the labels beside grid fields pass false to stay on one line.
QLabel* Label(QWidget* parent, TextView text, bool wrap = true) {
    auto* label = new QLabel(ToQString(text), parent);
    label->setWordWrap(wrap);
    return label;
}

// The object name lets the field be looked up by name, and maxLength caps what can be typed.
QLineEdit* Field(QWidget* parent, const char* name, TextView text, int maxLength) {
    auto* field = new QLineEdit(ToQString(text), parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setMaxLength(maxLength);
    return field;
}

// Okay, Apply and Cancel; Okay is the default button.
struct BoxButtons {
    QPushButton* okay;
    QPushButton* apply;
    QPushButton* cancel;
};

// Only Cancel is wired here; the caller connects Okay and Apply. apply is null when withApply is
// false.
BoxButtons AddBoxButtons(QDialog& dialog, QBoxLayout& layout, const TextCatalog& texts,
                         bool withApply) {
    BoxButtons buttons{
        MakeButton(&dialog, texts.General(GeneralText::Okay), "okay"),
        withApply ? MakeButton(&dialog, texts.General(GeneralText::Apply), "apply") : nullptr,
        MakeButton(&dialog, texts.General(GeneralText::Cancel), "cancel")};
    buttons.okay->setDefault(true);
    QObject::connect(buttons.cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    layout.addLayout(withApply ? ButtonRow({buttons.okay, buttons.apply, buttons.cancel})
                               : ButtonRow({buttons.okay, buttons.cancel}));
    return buttons;
}

}  // namespace

// On Cancel it returns false and leaves text untouched; on Okay it stores the new field's text and
// returns true. Both fields start with the same text, and the first is read-only for comparison.
bool RunTextInputBox(QWidget* owner, const Settings& settings, const TextCatalog& texts,
                     TextView title, Text& text) {
    QDialog dialog(owner);
    PrepareDialog(dialog, settings, title, true);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(Label(&dialog, texts.General(GeneralText::OldValue)));
    QLineEdit* old = Field(&dialog, "field200", text, 4095);
    old->setReadOnly(true);
    layout->addWidget(old);
    layout->addWidget(Label(&dialog, texts.General(GeneralText::NewValue)));
    QLineEdit* typed = Field(&dialog, "field400", text, 4095);
    // The whole old value is selected, so typing replaces it.
    typed->selectAll();
    layout->addWidget(typed);
    layout->addStretch(1);
    auto* row = new QHBoxLayout;
    QPushButton* okay = MakeButton(&dialog, texts.General(GeneralText::Okay), "okay");
    QPushButton* cancel = MakeButton(&dialog, texts.General(GeneralText::Cancel), "cancel");
    okay->setDefault(true);
    row->addWidget(okay);
    row->addStretch(1);
    row->addWidget(cancel);
    layout->addLayout(row);
    QObject::connect(okay, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    AttachTextFieldMenus(dialog, settings, texts);
    SizeDialog(dialog, 190, true);
    typed->setFocus();
    if (dialog.exec() != QDialog::Accepted) return false;
    text = FromQString(typed->text());
    return true;
}

void RunMinimisationBox(QWidget* owner, MinimisationBox& box, const Settings& settings,
                        const TextCatalog& texts) {
    QDialog dialog(owner);
    PrepareDialog(dialog, settings, texts.General(GeneralText::MinimisationOptions), true);
    auto* layout = new QVBoxLayout(&dialog);
    // The rows follow kRows, not the settings, so OnEscape (id 230) appears before OnClose (id
    // 220).
    struct Row {
        MinimisationBox::Box box;
        int id;
        GeneralText caption;
    };
    // The order of the window, which differs from the order of the settings.
    constexpr std::array<Row, 6> kRows = {{
        {MinimisationBox::TrayIcon, 110, GeneralText::TrayIconBox},
        {MinimisationBox::TrayOnlyWhenMinimised, 120, GeneralText::TrayOnlyWhenMinimised},
        {MinimisationBox::HideWhenMinimised, 130, GeneralText::HideWhenMinimised},
        {MinimisationBox::OnStartup, 210, GeneralText::MinimiseOnStartup},
        {MinimisationBox::OnEscape, 230, GeneralText::MinimiseOnEscape},
        {MinimisationBox::OnClose, 220, GeneralText::MinimiseOnClose},
    }};
    layout->addWidget(Label(&dialog, texts.General(GeneralText::TrayGroup)));
    // The loop below fills these. refresh reads them and apply, so it may run only once both are
    // set, as at its first call further down.
    std::array<QWidget*, kRows.size()> rows{};
    QPushButton* apply = nullptr;
    // Every check and enable state is read back from the box, so a click the box does not take is
    // undone on screen, and Apply follows box.ApplyEnabled().
    auto refresh = [&] {
        for (size_t i = 0; i < kRows.size(); ++i) {
            rows[i]->setEnabled(box.Enabled(kRows[i].box));
            CheckBoxOf(rows[i])->setChecked(box.Checked(kRows[i].box));
        }
        apply->setEnabled(box.ApplyEnabled());
    };
    for (size_t i = 0; i < kRows.size(); ++i) {
        // A second heading goes before OnStartup (id 210), which splits the tray rows from the
        // other minimisation rows.
        if (kRows[i].id == 210)
            layout->addWidget(Label(&dialog, texts.General(GeneralText::OtherMinimisation)));
        rows[i] = MakeWrappingCheckBox(&dialog, texts.General(kRows[i].caption), kRows[i].id);
        layout->addWidget(rows[i]);
        const MinimisationBox::Box which = kRows[i].box;
        QObject::connect(CheckBoxOf(rows[i]), &QCheckBox::clicked, &dialog,
                         [&, which](bool checked) {
                             box.SetChecked(which, checked);
                             refresh();
                         });
    }
    const BoxButtons buttons = AddBoxButtons(dialog, *layout, texts, true);
    apply = buttons.apply;
    // refresh runs after Apply so the Apply button's state and the rows are read again from the
    // box.
    QObject::connect(apply, &QPushButton::clicked, &dialog, [&] {
        box.Apply();
        refresh();
    });
    // accept is reached only after box.Okay() returns.
    QObject::connect(buttons.okay, &QPushButton::clicked, &dialog, [&] {
        box.Okay();
        dialog.accept();
    });
    refresh();
    SizeDialog(dialog, 260, false);
    buttons.okay->setFocus();
    dialog.exec();
}

void RunDateTimeFormatBox(QWidget* owner, DateTimeFormatBox& box, const Settings& settings,
                          const TextCatalog& texts) {
    QDialog dialog(owner);
    PrepareDialog(dialog, settings, texts.General(GeneralText::DateTimeFormat), true);
    auto* layout = new QVBoxLayout(&dialog);
    auto* top = new QHBoxLayout;
    top->addWidget(Label(&dialog, texts.General(GeneralText::DateTimeParameters)), 1);
    QPushButton* standard = MakeButton(&dialog, texts.General(GeneralText::Default), "default");
    top->addWidget(standard);
    layout->addLayout(top);
    QLineEdit* field =
        Field(&dialog, "field300", box.Template(), int(DateTimeFormatBox::kMaxLength));
    layout->addWidget(field);
    auto* tokens = new QPlainTextEdit(&dialog);
    tokens->setObjectName(QStringLiteral("field400"));
    tokens->setReadOnly(true);
    QString tokenText = ToQString(texts.General(GeneralText::DateTokens));
    // Turns CRLF pairs in the catalog text into single line breaks for the text edit.
    tokens->setPlainText(tokenText.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // Tall enough to show at least eight lines of the token list.
    tokens->setMinimumHeight(tokens->fontMetrics().lineSpacing() * 8);
    layout->addWidget(tokens, 1);
    QLabel* preview = Label(&dialog, box.Preview(LocalNow()));
    preview->setObjectName(QStringLiteral("preview"));
    preview->setAlignment(Qt::AlignCenter);
    layout->addWidget(preview);
    const BoxButtons buttons = AddBoxButtons(dialog, *layout, texts, true);
    // Starts disabled; the first tick, 10 ms later, sets it from box.ApplyEnabled().
    buttons.apply->setEnabled(false);
    // textEdited fires only on typing, not on setText. So the Default button's setText below does
    // not feed the template back into the box.
    QObject::connect(field, &QLineEdit::textEdited, &dialog,
                     [&](const QString& text) { box.SetTemplate(FromQString(text)); });
    QObject::connect(standard, &QPushButton::clicked, &dialog, [&] {
        box.Default();
        field->setText(ToQString(box.Template()));
    });
    QObject::connect(buttons.apply, &QPushButton::clicked, &dialog, [&] { box.Apply(); });
    QObject::connect(buttons.okay, &QPushButton::clicked, &dialog, [&] {
        box.Okay();
        dialog.accept();
    });
    QTimer tick;
    int ticks = 0;
    // Each 10 ms tick refreshes the Apply button, but only every tenth tick (every 100 ms)
    // recomputes the preview. Ticks 1 to 9 return early and tick 10 redraws. The label is set only
    // when its text differs.
    QObject::connect(&tick, &QTimer::timeout, &dialog, [&] {
        buttons.apply->setEnabled(box.ApplyEnabled());
        if (++ticks % kPreviewTicks != 0) return;
        const QString shown = ToQString(box.Preview(LocalNow()));
        if (shown != preview->text()) preview->setText(shown);
    });
    tick.start(10);
    AttachTextFieldMenus(dialog, settings, texts);
    SizeDialog(dialog, 246, false);
    field->setFocus();
    dialog.exec();
}

void RunWebInterfaceBox(QWidget* owner, WebInterfaceBox& box, const Settings& settings,
                        const TextCatalog& texts, const std::function<void(bool)>& busyTitle) {
    QDialog dialog(owner);
    PrepareDialog(dialog, settings, texts.General(GeneralText::WebInterface), true);
    // A snapshot taken once; the fields start from it and are read back only on Okay.
    const WebInterfaceBox::Fields initial = box.Initial();
    auto* layout = new QVBoxLayout(&dialog);
    auto* top = new QHBoxLayout;
    QCheckBox* enabled = MakeCheckBox(&dialog, texts.General(GeneralText::EnableWebInterface), 100);
    enabled->setChecked(initial.enabled);
    top->addWidget(enabled, 1);
    QPushButton* refresh = MakeButton(&dialog, texts.General(GeneralText::Refresh), "refresh");
    top->addWidget(refresh);
    layout->addLayout(top);
    auto* grid = new QGridLayout;
    auto* address = new QComboBox(&dialog);
    address->setObjectName(QStringLiteral("field400"));
    address->setEditable(true);
    // Typing an address does not add it to the drop-down list.
    address->setInsertPolicy(QComboBox::NoInsert);
    // The lengths only cap input: 5 characters for the port, 128 for the password and 6 for each
    // of the two limits.
    QLineEdit* port = Field(&dialog, "field600", initial.port, 5);
    QLineEdit* password = Field(&dialog, "field800", initial.password, 128);
    password->setEchoMode(QLineEdit::Password);
    QLineEdit* clients = Field(&dialog, "field900", initial.maxClients, 6);
    QLineEdit* perIP = Field(&dialog, "field1200", initial.maxConnectionsPerIP, 6);
    grid->addWidget(Label(&dialog, texts.General(GeneralText::WebListeningInterface), false), 0, 0);
    grid->addWidget(address, 0, 1);
    grid->addWidget(Label(&dialog, texts.General(GeneralText::ListeningPort), false), 1, 0);
    grid->addWidget(port, 1, 1);
    grid->addWidget(Label(&dialog, texts.General(GeneralText::Password), false), 2, 0);
    grid->addWidget(password, 2, 1);
    grid->addWidget(Label(&dialog, texts.General(GeneralText::MaxClients), false), 3, 0);
    grid->addWidget(clients, 3, 1);
    grid->addWidget(Label(&dialog, texts.General(GeneralText::MaxConnectionsPerIP), false), 4, 0);
    grid->addWidget(perIP, 4, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    // No Apply button here, so buttons.apply stays null.
    const BoxButtons buttons = AddBoxButtons(dialog, *layout, texts, false);

    // clear() wipes the edit text, so the typed address is saved first and put back after the list
    // is rebuilt. busyTitle brackets box.Refresh() so the main window shows it is busy meanwhile.
    auto fill = [&] {
        const QString typed = address->currentText();
        busyTitle(true);
        address->clear();
        for (const Text& choice : box.Refresh()) address->addItem(ToQString(choice));
        busyTitle(false);
        address->setEditText(typed);
    };
    // Set before the first fill, so fill keeps this address over the rebuilt list.
    address->setEditText(ToQString(initial.address));
    fill();
    QObject::connect(refresh, &QPushButton::clicked, &dialog, fill);
    // All six values go to the box as the raw field texts; nothing is checked here before the
    // window closes.
    QObject::connect(buttons.okay, &QPushButton::clicked, &dialog, [&] {
        box.Okay({enabled->isChecked(), FromQString(address->currentText()),
                  FromQString(port->text()), FromQString(password->text()),
                  FromQString(clients->text()), FromQString(perIP->text())});
        dialog.accept();
    });
    AttachTextFieldMenus(dialog, settings, texts);
    SizeDialog(dialog, 316, false);
    address->setFocus();
    dialog.exec();
}

}  // namespace qf

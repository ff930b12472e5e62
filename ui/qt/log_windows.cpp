/*
 * Builds the auto-log and data-log settings dialogs and the log tail window. Each settings dialog
 * is modal: it reads its initial values from a logic object, rebuilds a Fields value from the
 * widgets whenever the logic needs one, and lets the logic's Okay check them, staying open on a
 * problem. LogTailWindow is a modeless window tied to a leader window. While shown it polls its
 * logic every kPollMs, cuts text from the front and appends coloured entries for each change, and
 * stores its size and its position relative to the leader in the settings.
 */
#include "ui/qt/log_windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>

#include "base/string_ids.h"
#include "ui/qt/dialog_face.h"
#include "ui/qt/dialog_parts.h"
#include "ui/qt/message_boxes.h"

namespace qf {
namespace {

constexpr int kPollMs = 10;

QLabel* Label(QWidget* parent, TextView text, const char* name = "") {
    auto* label = new QLabel(ToQString(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    return label;
}

QLineEdit* Field(QWidget* parent, const char* name, TextView text) {
    auto* field = new QLineEdit(ToQString(text), parent);
    field->setObjectName(QString::fromLatin1(name));
    return field;
}

QPlainTextEdit* HelpText(QWidget* parent, TextView text) {
    auto* help = new QPlainTextEdit(parent);
    help->setObjectName(QStringLiteral("field1071"));
    help->setReadOnly(true);
    // Line breaks stored as CR LF are folded to LF, so each one becomes a single line break in the
    // plain text.
    help->setPlainText(ToQString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    help->setMinimumHeight(help->fontMetrics().lineSpacing() * 6);
    return help;
}

// Shows the problem Okay found and puts the focus on its field.
void ShowProblem(QDialog& dialog, const Settings& settings, const TextCatalog& texts,
                 const OkayProblem& problem) {
    StandardMessageBox(&dialog, settings, problem.title, problem.message,
                       problem.informationIcon ? QMessageBox::Information : QMessageBox::NoIcon);
    // The problem's field number picks the edit named "field<number>", as the Field calls below
    // name them. When no such edit exists, only the message is shown.
    if (auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("field%1").arg(problem.field))) {
        field->setFocus();
        field->selectAll();
    }
}

// Okay checks the fields and, on a problem, shows it and keeps the dialog open; Cancel closes.
template <typename CheckOkay>
void AddOkayCancel(QDialog& dialog, QBoxLayout& layout, const Settings& settings,
                   const TextCatalog& texts, CheckOkay checkOkay) {
    QPushButton* okay = MakeButton(&dialog, texts.General(GeneralText::Okay), "okay");
    QPushButton* cancel = MakeButton(&dialog, texts.General(GeneralText::Cancel), "cancel");
    okay->setDefault(true);
    layout.addLayout(ButtonRow({okay, cancel}));
    // The lambda copies checkOkay, whose captures refer to locals of the calling Run function.
    // They stay valid because exec() returns before those locals go out of scope.
    QObject::connect(okay, &QPushButton::clicked, &dialog, [&dialog, &settings, &texts, checkOkay] {
        if (const auto problem = checkOkay()) return ShowProblem(dialog, settings, texts, *problem);
        dialog.accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
}

// The colours of the web log tail's lines: background, then text.
std::pair<QColor, QColor> KindColours(LogLineKind kind) {
    switch (kind) {
        case LogLineKind::Accept: return {QColor(0xcc, 0xff, 0xc2), QColor(0x00, 0x00, 0x55)};
        case LogLineKind::Okay: return {QColor(0xdf, 0xff, 0xf8), QColor(0x20, 0x00, 0x20)};
        case LogLineKind::End: return {QColor(0xc7, 0xbc, 0xff), QColor(0x00, 0x55, 0x00)};
        // Error leaves the switch for the shared pair after it, which also covers any value
        // outside the listed enumerators.
        case LogLineKind::Error: break;
    }
    return {QColor(0xca, 0x4f, 0x3f), QColor(0xff, 0xff, 0xcc)};
}

}  // namespace

void RunAutoLogSettings(QWidget* owner, AutoLogSettingsDlg& logic, const Settings& settings,
                        const TextCatalog& texts, const std::function<void()>& dateFormat) {
    QDialog dialog(owner);
    PrepareDialog(dialog, settings, texts.Program(ProgramText::AutoLogTitle));
    const AutoLogSettingsDlg::Fields initial = logic.Initial();
    auto* layout = new QVBoxLayout(&dialog);
    QCheckBox* enabled = MakeCheckBox(&dialog, texts.Program(ProgramText::AutoLogToFile), 1062);
    enabled->setChecked(initial.enabled);
    layout->addWidget(enabled);
    auto* fileGrid = new QGridLayout;
    QLabel* pathLabel = Label(&dialog, texts.Program(ProgramText::AutoLogPath));
    QLineEdit* path = Field(&dialog, "field1064", initial.path);
    QPushButton* browse = MakeButton(&dialog, texts.General(GeneralText::Browse), "browse");
    QLabel* intervalLabel = Label(&dialog, texts.Program(ProgramText::UpdateInterval));
    QLineEdit* interval = Field(&dialog, "field1077", initial.interval);
    // The interval edit is capped at 40 dialog units wide, so it stays narrow when the dialog is
    // widened.
    interval->setMaximumWidth(DialogUnitsX(dialog, 40));
    QLabel* seconds = Label(&dialog, texts.Program(ProgramText::Seconds));
    fileGrid->addWidget(pathLabel, 0, 0, 1, 3);
    fileGrid->addWidget(path, 1, 0, 1, 2);
    fileGrid->addWidget(browse, 1, 2);
    fileGrid->addWidget(intervalLabel, 2, 0);
    auto* intervalRow = new QHBoxLayout;
    intervalRow->addWidget(interval);
    intervalRow->addWidget(seconds, 1);
    fileGrid->addLayout(intervalRow, 2, 1, 1, 2);
    fileGrid->setColumnStretch(1, 1);
    layout->addLayout(fileGrid);

    auto* group = new QGroupBox(ToQString(texts.Program(ProgramText::LogEntryFormat)), &dialog);
    auto* groupLayout = new QVBoxLayout(group);
    auto* buttonsRow = new QHBoxLayout;
    buttonsRow->addWidget(Label(&dialog, texts.Program(ProgramText::Parameters)), 1);
    QPushButton* standard = MakeButton(group, texts.General(GeneralText::Default), "default");
    QPushButton* dateButton =
        MakeButton(group, texts.General(GeneralText::DateTimeFormat), "dateFormat");
    QPushButton* help = MakeButton(group, u"#G?", "help");
    buttonsRow->addWidget(standard);
    buttonsRow->addWidget(dateButton);
    buttonsRow->addWidget(help);
    groupLayout->addLayout(buttonsRow);
    QLineEdit* entryTemplate = Field(group, "field1074", initial.entryTemplate);
    groupLayout->addWidget(entryTemplate);
    groupLayout->addWidget(HelpText(group, texts.Program(ProgramText::LogEntryHelp)), 1);
    layout->addWidget(group, 1);
    QWidget* noBadIP = MakeWrappingCheckBox(&dialog, texts.Program(ProgramText::NoLogBadIP), 1084);
    CheckBoxOf(noBadIP)->setChecked(initial.noLogBadIP);
    layout->addWidget(noBadIP);

    // Reads the widgets afresh on each call, so every consumer sees what is on screen at that
    // moment.
    auto fields = [&] {
        return AutoLogSettingsDlg::Fields{
            enabled->isChecked(), FromQString(path->text()), FromQString(interval->text()),
            FromQString(entryTemplate->text()), CheckBoxOf(noBadIP)->isChecked()};
    };
    auto enable = [&] {
        // The logic decides from all the fields, not just the check box, whether the file controls
        // are usable.
        const bool on = AutoLogSettingsDlg::FileControlsEnabled(fields());
        for (QWidget* control : std::initializer_list<QWidget*>{pathLabel, path, browse,
                                                                intervalLabel, interval, seconds})
            control->setEnabled(on);
    };
    // Only the check box's toggle re-runs enable; the call before exec sets the starting state.
    QObject::connect(enabled, &QCheckBox::toggled, &dialog, enable);
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&] {
        const QString chosen =
            QFileDialog::getSaveFileName(&dialog, {}, ToQString(logic.ChooserFile(fields())),
                                         QtFileFilter(texts.General(GeneralText::TextFilesFilter)),
                                         nullptr, QFileDialog::DontConfirmOverwrite);
        if (!chosen.isEmpty()) path->setText(ToQString(logic.FileChosen(FromQString(chosen))));
    });
    QObject::connect(standard, &QPushButton::clicked, &dialog, [&] {
        QMenu menu(&dialog);
        for (const AutoLogSettingsDlg::Choice& choice : logic.DefaultTemplates()) {
            const QString value = ToQString(choice.value);
            // `value` is captured by copy because the loop's choices belong to a temporary that is
            // gone when the menu's action fires.
            QObject::connect(menu.addAction(ToQString(choice.caption)), &QAction::triggered,
                             &dialog, [&, value] { entryTemplate->setText(value); });
        }
        // The menu opens under the button's bottom-left corner and blocks until a choice is made
        // or the menu is dismissed.
        menu.exec(standard->mapToGlobal(QPoint(0, standard->height())));
    });
    QObject::connect(dateButton, &QPushButton::clicked, &dialog, [&] { dateFormat(); });
    QObject::connect(help, &QPushButton::clicked, &dialog, [&] {
        const AutoLogSettingsDlg::Choice text = logic.Help();
        OkayMessageBox(&dialog, settings, texts, text.caption, text.value);
    });
    // This check runs on each Okay click against the current widget values.
    AddOkayCancel(dialog, *layout, settings, texts, [&] { return logic.Okay(fields()); });
    // Sets the enabled state once before the dialog is shown, since no toggle has fired yet.
    enable();
    // 320 dialog units wide or wider if the contents need it; the user may resize.
    SizeDialog(dialog, 320, true);
    dialog.exec();
}

void RunDataLogSettings(QWidget* owner, DataLogSettingsDlg& logic, const Settings& settings,
                        const TextCatalog& texts) {
    QDialog dialog(owner);
    PrepareDialog(dialog, settings, texts.Program(ProgramText::DataLogTitle));
    const DataLogSettingsDlg::Fields initial = logic.Initial();
    auto* layout = new QVBoxLayout(&dialog);
    QCheckBox* enabled =
        MakeCheckBox(&dialog, texts.Program(ProgramText::LogTransferredData), 1136);
    enabled->setChecked(initial.enabled);
    layout->addWidget(enabled);
    // Everything except the enabling check box goes into `body`, so a single setEnabled greys all
    // of it.
    auto* body = new QWidget(&dialog);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(Label(body, texts.Program(ProgramText::CaptureFolder)));
    auto* folderRow = new QHBoxLayout;
    QLineEdit* folder = Field(body, "field1064", initial.folder);
    QPushButton* browse = MakeButton(body, texts.General(GeneralText::Browse), "browse");
    folderRow->addWidget(folder, 1);
    folderRow->addWidget(browse);
    bodyLayout->addLayout(folderRow);
    auto* group = new QGroupBox(ToQString(texts.Program(ProgramText::CaptureTemplateGroup)), body);
    auto* groupLayout = new QVBoxLayout(group);
    auto* parametersRow = new QHBoxLayout;
    parametersRow->addWidget(Label(group, texts.Program(ProgramText::Parameters)), 1);
    QPushButton* standard = MakeButton(group, texts.General(GeneralText::Default), "default");
    parametersRow->addWidget(standard);
    groupLayout->addLayout(parametersRow);
    QLineEdit* fileTemplate = Field(group, "field1074", initial.fileTemplate);
    groupLayout->addWidget(fileTemplate);
    groupLayout->addWidget(HelpText(group, texts.Program(ProgramText::CaptureHelp)), 1);
    bodyLayout->addWidget(group, 1);
    QWidget* combine =
        MakeWrappingCheckBox(body, texts.Program(ProgramText::CombineDirections), 1138);
    CheckBoxOf(combine)->setChecked(initial.combine);
    bodyLayout->addWidget(combine);
    bodyLayout->addWidget(Label(body, texts.Program(ProgramText::CaptureAppendNote), "note1155"));
    layout->addWidget(body, 1);

    auto fields = [&] {
        return DataLogSettingsDlg::Fields{enabled->isChecked(), FromQString(folder->text()),
                                          FromQString(fileTemplate->text()),
                                          CheckBoxOf(combine)->isChecked()};
    };
    auto enable = [&] { body->setEnabled(DataLogSettingsDlg::ControlsEnabled(fields())); };
    QObject::connect(enabled, &QCheckBox::toggled, &dialog, enable);
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&] {
        const QString chosen = QFileDialog::getExistingDirectory(
            &dialog, {}, ToQString(logic.ChooserFolder(fields())));
        // FolderChosen decides the text put into the folder field from the chosen directory.
        if (!chosen.isEmpty()) folder->setText(ToQString(logic.FolderChosen(FromQString(chosen))));
    });
    QObject::connect(standard, &QPushButton::clicked, &dialog,
                     [&] { fileTemplate->setText(ToQString(logic.DefaultTemplate())); });
    AddOkayCancel(dialog, *layout, settings, texts, [&] { return logic.Okay(fields()); });
    enable();
    SizeDialog(dialog, 300, true);
    dialog.exec();
}

// Qt::Window makes this a separate top-level window with its own frame, while the leader remains
// its parent.
LogTailWindow::LogTailWindow(QWidget* leader, LogTailDlg& logic, Settings& settings,
                             const TextCatalog& texts)
    : QDialog(leader, Qt::Window),
      leader_(leader),
      logic_(logic),
      settings_(settings),
      texts_(texts),
      text_(new QPlainTextEdit(this)),
      filter_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("face"));
    setModal(false);
    ApplyDialogFace(*this, settings);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    filter_->setObjectName(QStringLiteral("filter"));
    filter_->setClearButtonEnabled(true);
    filter_->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                       QLineEdit::LeadingPosition);
    // Each change to the filter text is handed to the logic, and the whole text is rebuilt from
    // the entries the logic now shows.
    connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
        logic_.SetFilter(FromQString(text));
        Rebuild();
    });
    layout->addWidget(filter_);
    text_->setObjectName(QStringLiteral("field1156"));
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setUndoRedoEnabled(false);
    QFont mono(QStringLiteral("Liberation Mono"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(settings.FontSize);
    text_->setFont(mono);
    // In Qt a style sheet overrides setFont, so the monospace family and the program's size are
    // repeated in the widget's own style sheet.
    text_->setStyleSheet(QStringLiteral("font-family: \"Liberation Mono\"; font-size: %1pt;")
                             .arg(settings.FontSize));
    layout->addWidget(text_, 1);
    // The timer is started only by showEvent and stopped only by reject.
    connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
    Retranslate();
}

void LogTailWindow::Retranslate() {
    setWindowTitle(ToQString(texts_.General(GeneralText::LogTail)));
}

// When already shown, the window is only raised and flagged. Otherwise it is placed at the saved
// offset from the leader's frame, at least 100 × 60 px. For example, a saved rectangle (20, 30,
// 420, 330) with the leader at (100, 50) puts it at (120, 80) with a size of 400 × 300. following_
// keeps StoreGeometry from overwriting the saved rectangle during the move and resize.
void LogTailWindow::ShowBesideLeader() {
    if (isVisible() && !isMinimized()) {
        raise();
        activateWindow();
        QApplication::alert(this);
        return;
    }
    const WindowRectangle& saved = settings_.LogTailWindowPosition;
    const QPoint origin = leader_->frameGeometry().topLeft();
    following_ = true;
    move(origin + QPoint(saved.Left, saved.Top));
    resize(std::max(100, saved.Right - saved.Left), std::max(60, saved.Bottom - saved.Top));
    following_ = false;
    showNormal();
    raise();
}

void LogTailWindow::FollowLeader(QPoint delta) {
    if (!isVisible()) return;
    following_ = true;
    // The window moves by the leader's own movement, so the offset between them stays the same.
    // following_ keeps these moves from being stored.
    move(pos() + delta);
    following_ = false;
}

void LogTailWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each show reports to the logic and (re)starts polling.
    logic_.Shown();
    poll_.start(kPollMs);
}

void LogTailWindow::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (closing_) return;
    logic_.Shown();  // hidden along with the leader: it keeps its entries coming
}

void LogTailWindow::closeEvent(QCloseEvent* event) {
    // Closing the window is turned into reject(), so it is hidden rather than closed.
    event->ignore();
    reject();
}

// The close box and Escape: it is hidden, not destroyed, and starts empty next time.
void LogTailWindow::reject() {
    // closing_ stays true while hide() runs, so hideEvent skips logic_.Shown() for this hide.
    closing_ = true;
    poll_.stop();
    logic_.Closed();
    text_->clear();
    hide();
    closing_ = false;
}

void LogTailWindow::Poll() {
    const std::optional<LogTailChange> change = logic_.Poll();
    if (!change) return;
    QScrollBar* bar = text_->verticalScrollBar();
    const int position = bar->value();
    // Counts as at the bottom when within two pages of the end. For example, with a maximum of 500
    // and a page of 40, any value above 420 follows new text.
    const bool atBottom = position > bar->maximum() - 2 * bar->pageStep();
    QTextCursor selection = text_->textCursor();
    const int cut = int(change->cut);
    // Selection positions move back by the number of characters cut, clamped at 0. For example, an
    // anchor of 30 with a cut of 50 becomes 0.
    const int anchor = std::max(0, selection.anchor() - cut);
    const int cursor = std::max(0, selection.position() - cut);
    if (cut > 0) {
        QTextCursor front(text_->document());
        // characterCount includes the final paragraph separator, so characterCount − 1 is the last
        // valid position and the cut never reaches past it.
        front.setPosition(std::min(cut, text_->document()->characterCount() - 1),
                          QTextCursor::KeepAnchor);
        front.removeSelectedText();
    }
    Append(change->added);
    const int end = text_->document()->characterCount() - 1;
    // The restored selection is clamped to the new end in case the text is now shorter.
    selection.setPosition(std::min(anchor, end));
    selection.setPosition(std::min(cursor, end), QTextCursor::KeepAnchor);
    text_->setTextCursor(selection);
    // A view that was near the bottom jumps to the new end; otherwise the reader's scroll position
    // is kept.
    bar->setValue(atBottom ? bar->maximum() : position);
}

void LogTailWindow::Append(const std::vector<LogTailEntry>& entries) {
    QTextCursor end(text_->document());
    end.movePosition(QTextCursor::End);
    // The edit block groups all the inserts into a single document change.
    end.beginEditBlock();
    for (const LogTailEntry& entry : entries) {
        const auto [background, foreground] = KindColours(entry.kind);
        QTextCharFormat characters;
        characters.setForeground(foreground);
        QTextBlockFormat block;
        block.setBackground(background);
        // An entry may span several lines; each line after the first starts a new block that
        // carries the entry's background.
        const QStringList lines = ToQString(entry.text).split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0) end.insertBlock(block, characters);
            // The first line joins the document's current last block. When that block is empty, as
            // in a fresh or cleared document, it takes the entry's background first.
            if (i == 0 && end.block().text().isEmpty()) end.setBlockFormat(block);
            end.insertText(lines[i], characters);
        }
    }
    end.endEditBlock();
}

void LogTailWindow::Rebuild() {
    // The text is redrawn from scratch with the logic's shown entries and scrolled to the newest
    // line.
    text_->clear();
    Append(logic_.ShownEntries());
    text_->verticalScrollBar()->setValue(text_->verticalScrollBar()->maximum());
}

void LogTailWindow::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    StoreGeometry();
}

void LogTailWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    StoreGeometry();
}

// Kept relative to the leader, as the settings file holds it. Wayland gives no positions.
void LogTailWindow::StoreGeometry() {
    // Nothing is stored while the window is hidden, minimized or following the leader, so the last
    // rectangle the user set survives.
    if (!isVisible() || isMinimized() || following_) return;
    WindowRectangle& saved = settings_.LogTailWindowPosition;
    if (QGuiApplication::platformName() != QStringLiteral("wayland")) {
        const QPoint relative = frameGeometry().topLeft() - leader_->frameGeometry().topLeft();
        saved.Left = relative.x();
        saved.Top = relative.y();
    }
    // On Wayland, Left and Top keep their stored values and only the size changes. For example,
    // Left 20 with a width of 400 stores Right as 420.
    saved.Right = saved.Left + width();
    saved.Bottom = saved.Top + height();
}

}  // namespace qf

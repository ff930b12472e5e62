/*
 * Modal desktop windows for installing, removing and sending feedback. InstallerBox edits the
 * caller's InstallerForm in place as each control changes, then hands the whole form to the
 * caller's install function. RemovalBox runs the caller's remove function and then closes.
 * FeedbackBox keeps the comment within kMaxCommentLength, updates the Send button and the count of
 * remaining characters after every edit, and passes the text to the caller's send function, whose
 * answer decides whether the window closes. The install, remove and send functions run
 * synchronously, and each window is disabled while its function runs.
 */
#include "ui/qt/setup_windows.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/string_ids.h"
#include "ui/qt/dialog_face.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/text_field_menu.h"

namespace qf {
namespace {

QLabel* WrappedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

void SetUpFace(QDialog& dialog, const Settings& settings, const QString& title) {
    dialog.setObjectName(QStringLiteral("face"));
    dialog.setWindowTitle(title);
    ApplyDialogFace(dialog, settings, true);
}

}  // namespace

// Each control writes straight into `form_`, so the caller's form always matches what is on
// screen. Refresh runs last, once every check box it touches exists.
InstallerBox::InstallerBox(const Settings& settings, const TextCatalog& texts, InstallerForm& form,
                           Install install)
    : texts_(texts), form_(form), install_(std::move(install)) {
    SetUpFace(*this, settings, ToQString(texts.General(GeneralText::InstallerTitle)));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(ToQString(texts.General(GeneralText::InstallFolderLabel)), this));
    folder_ = new QLineEdit(ToQString(form_.folder), this);
    folder_->setObjectName(QStringLiteral("folder"));
    folder_->setMinimumWidth(420);
    // textEdited fires only for the user's typing, so the setText that follows a change of "for
    // all users" does not write back into the form.
    connect(folder_, &QLineEdit::textEdited, this,
            [this](const QString& text) { form_.folder = FromQString(text); });
    layout->addWidget(folder_);
    AddCheck(GeneralText::CreateMenuEntry, &form_.menuEntry, "menuEntry");
    extended_ = AddCheck(GeneralText::ExtendedMenuEntries, &form_.extendedEntries, "extended");
    AddCheck(GeneralText::CreateDesktopEntry, &form_.desktopEntry, "desktopEntry");
    // This box gets no automatic binding because SetForAllUsers can also change the folder, which
    // the line edit must then show.
    QCheckBox* allUsers = AddCheck(GeneralText::InstallForAllUsers, nullptr, "forAllUsers");
    allUsers->setChecked(form_.forAllUsers);
    connect(allUsers, &QCheckBox::toggled, this, [this](bool on) {
        form_.SetForAllUsers(on);
        folder_->setText(ToQString(form_.folder));
        Refresh();
    });
    if (form_.offerKeepSettingsFile)
        AddCheck(GeneralText::KeepSettingsFile, &form_.keepSettingsFile, "keepSettings");
    if (form_.offerImportSettings)
        AddCheck(GeneralText::ImportSettings, &form_.importSettings, "importSettings");
    // Text 634 names the other system's service; the systemd unit is what it stands for here.
    service_ = AddCheck(GeneralText::InstallAsService, &form_.installService, "service");
    service_->setText(service_->text().replace(QStringLiteral("Windows Service"),
                                               QStringLiteral("system service")));
    AddCheck(GeneralText::RunAfterInstall, &form_.runAfterInstall, "runAfter");
    auto* button = new QPushButton(ToQString(texts.General(GeneralText::InstallButton)), this);
    button->setObjectName(QStringLiteral("install"));
    button->setDefault(true);
    connect(button, &QPushButton::clicked, this, [this] { RunInstall(); });
    layout->addWidget(button);
    Refresh();
}

// With a non-null `value`, the box starts from `*value`, and each toggle writes it back and calls
// Refresh. With a null `value`, the caller connects the box itself.
QCheckBox* InstallerBox::AddCheck(GeneralText caption, bool* value, const char* name) {
    auto* box = new QCheckBox(ToQString(texts_.General(caption)), this);
    box->setObjectName(QString::fromLatin1(name));
    if (value) {
        box->setChecked(*value);
        connect(box, &QCheckBox::toggled, this, [this, value](bool on) {
            *value = on;
            Refresh();
        });
    }
    layout()->addWidget(box);
    return box;
}

// Unchecking the service box here emits toggled, which clears `form_.installService` through its
// AddCheck binding and calls Refresh once more. On that second pass the box is already unchecked,
// so no further signal fires.
void InstallerBox::Refresh() {
    extended_->setEnabled(form_.menuEntry);
    // The service runs for the machine; one user's copy cannot be it.
    service_->setEnabled(form_.forAllUsers);
    if (!form_.forAllUsers) service_->setChecked(false);
}

// The install call blocks, so the changed title and the disabled window stay in place until it
// returns.
void InstallerBox::RunInstall() {
    const QString title = windowTitle();
    setWindowTitle(ToQString(texts_.General(GeneralText::InstallInProgress)));
    setEnabled(false);
    const bool done = install_(form_);
    setEnabled(true);
    setWindowTitle(title);
    // On failure the window stays open with its title restored, so the user can change the form
    // and try again.
    if (done) accept();
}

RemovalBox::RemovalBox(const Settings& settings, const TextCatalog& texts,
                       std::function<void()> remove) {
    SetUpFace(*this, settings, ToQString(texts.General(GeneralText::RemoverTitle)));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WrappedLabel(ToQString(texts.General(GeneralText::RemoveQuestion)), this));
    auto* button = new QPushButton(ToQString(texts.General(GeneralText::RemoveButton)), this);
    button->setObjectName(QStringLiteral("remove"));
    // The button is made three text lines tall.
    button->setMinimumHeight(3 * fontMetrics().height());
    // The remove function is moved into the lambda, so the box owns it. The window closes with
    // accept once it returns, and no result is checked.
    connect(button, &QPushButton::clicked, this, [this, &texts, remove = std::move(remove)] {
        setWindowTitle(ToQString(texts.General(GeneralText::RemovalInProgress)));
        setEnabled(false);
        remove();
        accept();
    });
    layout->addWidget(button);
    setMinimumWidth(380);
}

// `settings` is held by mutable reference only for the "do not show again" box, which writes
// RequestForCommentsShowOnExit.
FeedbackBox::FeedbackBox(QWidget* owner, Settings& settings, const TextCatalog& texts, bool atExit,
                         Send send)
    : QDialog(owner), settings_(settings), texts_(texts), send_(std::move(send)) {
    SetUpFace(*this, settings, ToQString(texts.General(GeneralText::RequestForComments)));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WrappedLabel(ToQString(texts.General(GeneralText::CommentInvitation)), this));
    comment_ = new QPlainTextEdit(this);
    comment_->setObjectName(QStringLiteral("comment"));
    comment_->setMinimumSize(540, 160);
    connect(comment_, &QPlainTextEdit::textChanged, this, [this] { CommentChanged(); });
    layout->addWidget(comment_);
    sendButton_ = new QPushButton(ToQString(texts.General(GeneralText::SendComment)), this);
    sendButton_->setObjectName(QStringLiteral("send"));
    connect(sendButton_, &QPushButton::clicked, this, [this] { SendComment(); });
    layout->addWidget(sendButton_);
    remaining_ = new QLabel(this);
    remaining_->setObjectName(QStringLiteral("remaining"));
    layout->addWidget(remaining_);
    if (atExit) {
        auto* never = new QCheckBox(ToQString(texts.General(GeneralText::DoNotShowAgain)), this);
        never->setObjectName(QStringLiteral("doNotShow"));
        // Ticking the box turns ShowOnExit off, and unticking turns it back on. The value is
        // written on each click, not when the window closes.
        connect(never, &QCheckBox::clicked, this,
                [this](bool on) { settings_.RequestForCommentsShowOnExit = !on; });
        layout->addWidget(never);
    }
    layout->addWidget(WrappedLabel(ToQString(texts.General(GeneralText::PrivacyNotice)), this));
    // This covers only the children that exist at this point, so every field must already be
    // created.
    AttachTextFieldMenus(*this, settings, texts);
    // This call sets the starting state of the Send button and of the remaining-characters text
    // for the empty comment.
    CommentChanged();
}

// Text beyond the limit is cut off, even when it was pasted in a single step. For example, with a
// limit of 500, pasting 520 characters keeps the first 500.
void FeedbackBox::CommentChanged() {
    QString text = comment_->toPlainText();
    if (text.size() > kMaxCommentLength) {
        text.truncate(kMaxCommentLength);
        // The blocker stops setPlainText from emitting textChanged, which would call this method
        // again.
        const QSignalBlocker blocker(comment_);
        comment_->setPlainText(text);
        // setPlainText puts the cursor back at the start, so it is moved to the end, where the
        // user was typing.
        comment_->moveCursor(QTextCursor::End);
    }
    const Text comment = FromQString(text);
    sendButton_->setEnabled(CanSendComment(comment));
    remaining_->setText(ToQString(RemainingCharactersText(texts_, comment)));
}

void FeedbackBox::SendComment() {
    setEnabled(false);
    const FeedbackAnswer answer = send_(FromQString(comment_->toPlainText()));
    setEnabled(true);
    // On refusal the window stays open with the comment intact, so the user can send again.
    if (!answer.accepted) {
        QMessageBox::critical(this, ToQString(answer.title), ToQString(answer.text));
        return;
    }
    QMessageBox::information(this, ToQString(answer.title), ToQString(answer.text));
    accept();
}

}  // namespace qf

/*
 * Runs the language chooser as a modal dialog built from the chooser's rows. Each language button
 * reports its control id to the chooser and closes the dialog. The strings-file button hides the
 * dialog while the file dialog is open and closes it only when the chooser accepts the file. The
 * font-size spin lets the chooser step the size and then reapplies the face. Finish is called once
 * exec returns, however the dialog was closed.
 */
#include "ui/qt/language_chooser_dialog.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "base/string_ids.h"
#include "config/product.h"
#include "ui/qt/dialog_face.h"
#include "ui/qt/message_boxes.h"

namespace qf {

void RunLanguageChooser(QWidget* owner, LanguageChooser& chooser, const Settings& settings,
                        const TextCatalog& texts) {
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("face"));
    dialog.setWindowTitle(ToQString(kProductName));
    ApplyDialogFace(dialog, settings);
    auto* grid = new QGridLayout(&dialog);
    QWidget* focus = nullptr;
    for (const LanguageChooserRow& row : chooser.Rows()) {
        const int line = grid->rowCount();
        grid->addWidget(new QLabel(ToQString(row.prompt), &dialog), line, 0);
        auto* button = new QPushButton(ToQString(row.name), &dialog);
        button->setObjectName(QStringLiteral("language%1").arg(row.languageIndex));
        const int id = row.controlId;
        // The lambda captures the dialog and the chooser by reference; both live until exec
        // returns.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&, id] {
            chooser.PressLanguageButton(id);
            dialog.accept();
        });
        grid->addWidget(button, line, 1);
        // Only the row whose control id matches FocusControl, or the strings-file button below,
        // starts with the focus.
        if (id == chooser.FocusControl()) focus = button;
    }
    auto* fileButton = new QPushButton(QStringLiteral("..."), &dialog);
    fileButton->setObjectName(QStringLiteral("stringsFile"));
    if (chooser.FocusControl() == kStringsFileButton) focus = fileButton;
    QObject::connect(fileButton, &QPushButton::clicked, &dialog, [&] {
        // A cancelled choice, or a file the chooser refuses, brings the dialog back. Whether the
        // file exists is passed on for the chooser to judge.
        dialog.hide();
        const QString path =
            QFileDialog::getOpenFileName(owner, {}, ToQString(settings.LanguageStringsFilePath),
                                         QtFileFilter(texts.General(GeneralText::TextFilesFilter)));
        const QFileInfo file(path);
        if (!path.isEmpty() &&
            chooser.ChooseStringsFile(FromQString(file.absoluteFilePath()), file.exists()))
            dialog.accept();
        else
            dialog.show();
    });
    const int line = grid->rowCount();
    grid->addWidget(fileButton, line, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Aa (font-size):"), &dialog), line + 1, 0);
    auto* size = new QSpinBox(&dialog);
    size->setRange(6, 24);
    size->setValue(settings.FontSize);
    QObject::connect(size, &QSpinBox::valueChanged, &dialog, [&](int points) {
        // The step requested is the difference from the current FontSize. The size the chooser
        // returns is written back into the spin, and the face and the dialog's size are redone for
        // the new font.
        size->setValue(chooser.StepFontSize(points - settings.FontSize));
        ApplyDialogFace(dialog, settings);
        dialog.adjustSize();
    });
    grid->addWidget(size, line + 1, 1);
    if (focus) focus->setFocus();
    dialog.exec();
    chooser.Finish();
}

}  // namespace qf

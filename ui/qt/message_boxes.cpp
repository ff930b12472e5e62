#include "ui/qt/message_boxes.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "ui/qt/dialog_face.h"
#include "ui/qt/text_field_menu.h"

namespace qf {
namespace {

constexpr int kMaxWidthChars = 60;

QStringList SplitList(TextView list) {
    QString text = ToQString(list);
    text.replace(QStringLiteral(" |"), QStringLiteral("|"));
    text.replace(QStringLiteral("| "), QStringLiteral("|"));
    return text.split(QLatin1Char('|'));
}

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information: return QMessageBox::Information;
        case MessageIcon::Warning: return QMessageBox::Warning;
        case MessageIcon::Error: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

QString ToQString(TextView text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

Text FromQString(const QString& text) {
    return Text(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

KeyedMessageBox::KeyedMessageBox(QWidget* owner, const Settings& settings, const TextCatalog& texts,
                                 TextView title, TextView text, TextView captions, TextView keys,
                                 TextView closeKey, bool centre)
    : QDialog(owner), keys_(SplitList(keys)), closeKey_(ToQString(closeKey)) {
    setWindowTitle(ToQString(title));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setObjectName(QStringLiteral("face"));
    ApplyDialogFace(*this, settings, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    const QString message = ToQString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(windowTitle() + QStringLiteral("123456789"));
    if (!message.trimmed().isEmpty()) {
        auto* area = new QTextEdit(this);
        area->setObjectName(QStringLiteral("text"));
        area->setReadOnly(true);
        // A blank line above and below sets the text off from the frame.
        area->setPlainText(QLatin1Char('\n') + message + QLatin1Char('\n'));
        if (centre) {
            QTextCursor all(area->document());
            all.select(QTextCursor::Document);
            QTextBlockFormat format;
            format.setAlignment(Qt::AlignHCenter);
            all.mergeBlockFormat(format);
        }
        area->document()->setDocumentMargin(7);
        for (const QString& line : message.split(QLatin1Char('\n')))
            width = std::max(width, metrics.horizontalAdvance(line + QStringLiteral("123456789")));
        const int lines = int(message.count(QLatin1Char('\n'))) + 3;
        area->setMinimumHeight(std::min(lines * metrics.height(), 20 * metrics.height()));
        layout->addWidget(area, 1);
    }
    const QStringList buttonCaptions = SplitList(captions);
    for (int i = 0; i < buttonCaptions.size(); ++i) {
        QString caption = buttonCaptions[i];
        caption.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        auto* button = new QPushButton(caption, this);
        const int lines = int(caption.count(QLatin1Char('\n'))) + 1;
        button->setMinimumHeight(lines * metrics.height() + 12);
        const QString key = i < keys_.size() ? keys_[i] : QString();
        if (key == closeKey_) button->setDefault(true);
        connect(button, &QPushButton::clicked, this, [this, key] {
            answer_ = key;
            accept();
        });
        layout->addWidget(button);
    }
    AttachTextFieldMenus(*this, settings, texts);
    resize(std::min(width + 40, metrics.averageCharWidth() * kMaxWidthChars * 2),
           sizeHint().height());
}

void KeyedMessageBox::reject() {
    answer_ = closeKey_;
    QDialog::reject();
}

Text KeyedMessageBox::Answer() {
    answer_ = closeKey_;
    exec();
    return FromQString(answer_);
}

void OkayMessageBox(QWidget* owner, const Settings& settings, const TextCatalog& texts,
                    TextView title, TextView text, bool centre) {
    const Text okay =
        texts.General(GeneralText::Okay).empty() ? Text(u"Okay") : texts.General(GeneralText::Okay);
    KeyedMessageBox(owner, settings, texts, title, text, okay, okay, okay, centre).Answer();
}

void QtPrompts::ShowMessage(TextView title, TextView text, MessageIcon icon) {
    QMessageBox box(ToQtIcon(icon), ToQString(title), ToQString(text), QMessageBox::Ok, owner_);
    box.setFont(ProgramFont(settings_));
    box.exec();
}

bool QtPrompts::AskYesNo(TextView title, TextView text) {
    QMessageBox box(QMessageBox::Question, ToQString(title), ToQString(text),
                    QMessageBox::Yes | QMessageBox::No, owner_);
    box.setFont(ProgramFont(settings_));
    return box.exec() == QMessageBox::Yes;
}

Text QtPrompts::AskKeyed(TextView title, TextView text, TextView captions, TextView keys,
                         TextView closeKey) {
    return KeyedMessageBox(owner_, settings_, texts_, title, text, captions, keys, closeKey)
        .Answer();
}

Text QtClipboard::ReadText() { return FromQString(QApplication::clipboard()->text()); }

void QtClipboard::WriteText(TextView text) { QApplication::clipboard()->setText(ToQString(text)); }

}  // namespace qf

/*
 * Connects the shared message-box model and the desktop's prompts to Qt widgets, and converts
 * UTF-16 text to and from QString. KeyedMessageBox first applies the dialog face and measures its
 * dialog unit. It then asks KeyedMessageBoxModel for a layout in dialog units and places the text
 * area and buttons in pixels from it. resizeEvent later recomputes those same rectangles, grown by
 * the difference from the laid-out size. Answer starts from the close key, runs the box modally,
 * and returns what a button or reject left in answer_. QtPrompts shows plain messages and Yes/No
 * questions in QMessageBox with the program font, and keyed questions in KeyedMessageBox.
 */
#include "ui/qt/message_boxes.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>
#include <QTextFrame>
#include <cmath>

#include "ui/qt/dialog_face.h"
#include "ui/qt/dialog_parts.h"
#include "ui/qt/text_field_menu.h"

namespace qf {
namespace {

constexpr int kTextMargin = 7;           // pixels left and right of the message text
constexpr int kBoxPlacementMargin = 10;  // pixels a box may reach beyond the desktop

// The faces the width is measured in, in dialog units of the box's font.
MessageBoxMeasures MeasuresFor(const QWidget& box, double unitWidth) {
    QFont message = box.font();
    message.setPointSize(message.pointSize() + 3);
    QFont caption(QStringLiteral("Lucida Sans Unicode"));
    caption.setPointSize(box.font().pointSize());
    auto inUnits = [unitWidth](const QFont& font) {
        return [metrics = QFontMetricsF(font), unitWidth](TextView line) {
            return metrics.horizontalAdvance(ToQString(line)) / unitWidth;
        };
    };
    // The scroll bar's thickness goes to the model in dialog units too, as the third measure.
    const int thumb = box.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &box);
    return {inUnits(message), inUnits(caption), thumb / unitWidth};
}

// Each "\r\n" pair becomes a single "\n". Text that already uses lone "\n" passes through
// unchanged.
QString WithNewLines(TextView text) {
    return ToQString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Error maps to Qt's Critical icon. A value outside the four cases reaches NoIcon.
QMessageBox::Icon ToQtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information: return QMessageBox::Information;
        case MessageIcon::Question: return QMessageBox::Question;
        case MessageIcon::Warning: return QMessageBox::Warning;
        case MessageIcon::Error: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// Rich text is off, so any markup in the message shows literally. The root frame's margins are
// zeroed, then kTextMargin is set on the left and right only. Centring merges AlignHCenter into
// every block of the document. The cursor returns to the start so the view opens at the top.
QTextEdit* MakeTextArea(QWidget* box, TextView text, bool centre) {
    auto* area = new QTextEdit(box);
    area->setObjectName(QStringLiteral("text"));
    area->setReadOnly(true);
    area->setAcceptRichText(false);
    area->setPlainText(WithNewLines(text));
    QTextDocument* document = area->document();
    QTextFrameFormat frame = document->rootFrame()->frameFormat();
    frame.setMargin(0);
    frame.setLeftMargin(kTextMargin);
    frame.setRightMargin(kTextMargin);
    document->rootFrame()->setFrameFormat(frame);
    if (centre) {
        QTextCursor all(document);
        all.select(QTextCursor::Document);
        QTextBlockFormat format;
        format.setAlignment(Qt::AlignHCenter);
        all.mergeBlockFormat(format);
    }
    area->moveCursor(QTextCursor::Start);
    return area;
}

}  // namespace

// The length is passed explicitly, so the view needs no terminating null.
QString ToQString(TextView text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

Text FromQString(const QString& text) {
    // The size counts UTF-16 code units, the same unit Text holds.
    return Text(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

KeyedMessageBox::KeyedMessageBox(QWidget* owner, const Settings& settings, const TextCatalog& texts,
                                 TextView title, TextView text, TextView captions, TextView keys,
                                 TextView closeKey, bool centre)
    : QDialog(owner), model_(text, captions, keys, closeKey), answer_(closeKey) {
    setWindowTitle(ToQString(title));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setObjectName(QStringLiteral("face"));
    ApplyDialogFace(*this, settings, true);
    // The unit is measured after ApplyDialogFace so that it reflects the final font. The layout
    // depends on this unit, so the order matters.
    unit_ = DialogUnitPixels(*this);
    layout_ = model_.LayOut(title, MeasuresFor(*this, unit_.width()));
    constexpr int kMargin = MessageBoxLayout::kMargin;
    const int itemWidth = layout_.width - 2 * kMargin;
    // A text height of 0 means no text area is made. text_ then stays null, and resizeEvent skips
    // it.
    if (layout_.textHeight > 0) {
        text_ = MakeTextArea(this, layout_.text, centre);
        text_->setGeometry(Pixels(kMargin, kMargin, itemWidth, layout_.textHeight));
    }
    for (size_t i = 0; i < layout_.buttons.size(); ++i) {
        const MessageBoxButton& item = layout_.buttons[i];
        auto* button = new QPushButton(WithNewLines(item.caption), this);
        // Buttons are named by index, starting at "button16".
        button->setObjectName(QStringLiteral("button%1").arg(16 + i));
        button->setGeometry(Pixels(kMargin, item.top, itemWidth, item.height));
        connect(button, &QPushButton::clicked, this, [this, i] {
            // The model maps the pressed button's index to its answer key. accept then ends exec
            // with that answer.
            answer_ = model_.AnswerForButton(i);
            accept();
        });
        buttons_.push_back(button);
    }
    AttachTextFieldMenus(*this, settings, texts);
    // templateSize_ is the pixel size of the layout as designed. resizeEvent measures all growth
    // against it.
    templateSize_ = Pixels(0, 0, layout_.width, layout_.height).size();
    setMinimumSize(Pixels(0, 0, layout_.minimumWidth, layout_.minimumHeight).size());
    resize(templateSize_);
    if (layout_.defaultButton >= 0) {
        QPushButton* button = buttons_[size_t(layout_.defaultButton)];
        button->setDefault(true);
        button->setFocus();
    }
    // Placement uses size(), so it must come after the resize above.
    PlaceOn(owner);
}

// Edges are converted, not sizes, so that items that meet in dialog units meet in pixels.
QRect KeyedMessageBox::Pixels(int x, int y, int width, int height) const {
    // Each edge is rounded on its own, and the right and bottom edges are inclusive, hence the -1.
    // With 1.5 pixels per unit, an item at x=1 of width 1 spans pixels 2..2, and the next item at
    // x=2 starts at pixel 3.
    const auto across = [this](int units) { return int(std::lround(units * unit_.width())); };
    const auto down = [this](int units) { return int(std::lround(units * unit_.height())); };
    return QRect(QPoint(across(x), down(y)), QPoint(across(x + width) - 1, down(y + height) - 1));
}

// Centred on the owner, or on the primary screen's work area, and kept within the desktop.
void KeyedMessageBox::PlaceOn(QWidget* owner) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With neither an owner nor a primary screen, the box keeps whatever position it has.
    if (!owner && !screen) return;
    QRect frame(QPoint(), size());
    frame.moveCenter(owner ? owner->frameGeometry().center()
                           : screen->availableGeometry().center());
    // The rectangle is fitted to the desktop, allowing kBoxPlacementMargin pixels of overhang.
    move(FitRectIntoArea(frame, DesktopRect(), kBoxPlacementMargin).topLeft());
}

void KeyedMessageBox::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Growth may be negative down to the layout's minimum size, so the text area can also shrink.
    // With grownDown = 30, the text area gains 30 pixels of height, and every button moves down 30
    // pixels at its old height.
    const int grownAcross = width() - templateSize_.width();
    const int grownDown = height() - templateSize_.height();
    constexpr int kMargin = MessageBoxLayout::kMargin;
    const int itemWidth = layout_.width - 2 * kMargin;
    if (text_)
        text_->setGeometry(Pixels(kMargin, kMargin, itemWidth, layout_.textHeight)
                               .adjusted(0, 0, grownAcross, grownDown));
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const MessageBoxButton& item = layout_.buttons[i];
        buttons_[i]->setGeometry(Pixels(kMargin, item.top, itemWidth, item.height)
                                     .translated(0, grownDown)
                                     .adjusted(0, 0, grownAcross, 0));
    }
}

// Escape and the title bar's close both end up here, and they answer the close key.
void KeyedMessageBox::reject() {
    answer_ = model_.CloseKey();
    QDialog::reject();
}

Text KeyedMessageBox::Answer() {
    // The answer is reset before each run, so a second call cannot return the previous answer.
    answer_ = model_.CloseKey();
    exec();
    return answer_;
}

void OkayMessageBox(QWidget* owner, const Settings& settings, const TextCatalog& texts,
                    TextView title, TextView text, bool centre) {
    // An empty catalog text falls back to "Okay". Caption, key and close key are the same, so
    // every way out gives that one answer, which is discarded.
    const Text okay =
        texts.General(GeneralText::Okay).empty() ? Text(u"Okay") : texts.General(GeneralText::Okay);
    KeyedMessageBox(owner, settings, texts, title, text, okay, okay, okay, centre).Answer();
}

void StandardMessageBox(QWidget* owner, const Settings& settings, TextView title, TextView text,
                        QMessageBox::Icon icon) {
    QMessageBox box(icon, ToQString(title), ToQString(text), QMessageBox::Ok, owner);
    box.setFont(ProgramFont(settings));
    box.exec();
}

void QtPrompts::ShowMessage(TextView title, TextView text, MessageIcon icon) {
    StandardMessageBox(owner_, settings_, title, text, ToQtIcon(icon));
}

bool QtPrompts::AskYesNo(TextView title, TextView text) {
    return Ask(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No);
}

// Only Yes returns true. No, Cancel and closing the box all return false.
bool QtPrompts::AskYesNoCancel(TextView title, TextView text, MessageIcon icon) {
    return Ask(ToQtIcon(icon), title, text,
               QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
}

bool QtPrompts::Ask(QMessageBox::Icon icon, TextView title, TextView text,
                    QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, ToQString(title), ToQString(text), buttons, owner_);
    box.setFont(ProgramFont(settings_));
    // Closing the box also yields a result other than Yes, so it counts as No.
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

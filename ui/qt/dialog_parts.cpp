/*
 * Builds the pieces the desktop's dialogs share. PrepareDialog gives a dialog its title,
 * style-sheet name and face, and the dialog-unit helpers measure the widget's current font, so
 * they should run after the face is applied. SizeDialog reads the finished layout, so it needs the
 * dialog's layout set and filled first. Check boxes are named "box<controlId>" so that Control and
 * findChild reach them; a wrapping check box is a row widget holding the box and a clickable
 * label, and CheckBoxOf finds the box again.
 */
#include "ui/qt/dialog_parts.h"

#include <QLabel>
#include <QMouseEvent>

#include "base/string_ids.h"
#include "ui/qt/dialog_face.h"
#include "ui/qt/message_boxes.h"

namespace qf {

void PrepareDialog(QDialog& dialog, const Settings& settings, TextView title,
                   bool textFieldsKeepProfile) {
    dialog.setObjectName(QStringLiteral("face"));
    dialog.setWindowTitle(ToQString(title));
    ApplyDialogFace(dialog, settings, textFieldsKeepProfile);
}

// The average character width is measured over the alphabet.
QSizeF DialogUnitPixels(const QWidget& widget) {
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetricsF metrics(widget.font());
    // The 52 letters' total advance divided by 4 × 52 = 208 gives the horizontal unit. For
    // example, an advance of 364 px gives 1.75 px per unit, and a 16 px line height gives 2 px per
    // vertical unit.
    return {metrics.horizontalAdvance(alphabet) / (4 * alphabet.size()), metrics.height() / 8};
}

int DialogUnitsX(const QWidget& widget, int units) {
    return int(units * DialogUnitPixels(widget).width());
}

void SizeDialog(QDialog& dialog, int units, bool resizable) {
    QLayout* layout = dialog.layout();
    layout->activate();
    // The unit width is only a floor: the layout's minimum wins when larger. The height then
    // follows from that width when the layout has height-for-width content, otherwise from its
    // hint, and it never drops below the minimum.
    const int width = std::max(DialogUnitsX(dialog, units), layout->totalMinimumSize().width());
    const int height = std::max(layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                            : layout->totalSizeHint().height(),
                                layout->totalMinimumSize().height());
    if (resizable)
        dialog.resize(width, height);
    else
        dialog.setFixedSize(width, height);
}

QPushButton* MakeButton(QWidget* parent, TextView caption, const char* name) {
    auto* button = new QPushButton(ToQString(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

QCheckBox* MakeCheckBox(QWidget* parent, TextView caption, int controlId) {
    auto* box = new QCheckBox(ToQString(caption), parent);
    box->setObjectName(QStringLiteral("box%1").arg(controlId));
    return box;
}

namespace {

class CaptionLabel : public QLabel {
  public:
    CaptionLabel(const QString& text, QCheckBox* box, QWidget* parent)
        : QLabel(text, parent), box_(box) {
        setWordWrap(true);
        setBuddy(box);
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (box_->isEnabled() && rect().contains(event->position().toPoint())) box_->click();
    }

  private:
    QCheckBox* box_;
};

}  // namespace

QWidget* MakeWrappingCheckBox(QWidget* parent, TextView caption, int controlId) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* box = new QCheckBox(row);
    box->setObjectName(QStringLiteral("box%1").arg(controlId));
    box->setAccessibleName(ToQString(caption));
    // The box stands beside the caption's first line.
    auto* column = new QVBoxLayout;
    const int indicator = IndicatorSize(row->font());
    // Lowers the box by half of (line spacing − indicator) so that the box is centred on the first
    // caption line. For example, a spacing of 17 and an indicator of 13 give 2 px. The amount is
    // clamped at 0 when the indicator is taller.
    column->addSpacing(std::max(0, (row->fontMetrics().lineSpacing() - indicator) / 2));
    column->addWidget(box);
    column->addStretch(1);
    layout->addLayout(column);
    layout->addWidget(new CaptionLabel(ToQString(caption), box, row), 1);
    return row;
}

QCheckBox* CheckBoxOf(QWidget* row) { return row->findChild<QCheckBox*>(); }

QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton* button : buttons) row->addWidget(button);
    return row;
}

}  // namespace qf

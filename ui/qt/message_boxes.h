#pragma once
// KeyedMessageBox: a box whose buttons are given as "|"-separated captions and answer keys; it
// answers the key of the pressed button, or the close key when closed otherwise. The desktop's
// UserPrompts (boxes for the controller's messages and questions) and Clipboard.

#include <QDialog>
#include <QMessageBox>

#include "base/text_catalog.h"
#include "config/settings.h"
#include "ui/keyed_message_box.h"
#include "ui/user_prompts.h"

class QPushButton;
class QTextEdit;

namespace qf {

QString ToQString(TextView text);
Text FromQString(const QString& text);

// Laid out in dialog units of the program font as the model says; resizing gives the whole
// change to the text area, and the buttons keep their height, follow the bottom edge and
// stretch with the width.
class KeyedMessageBox : public QDialog {
  public:
    // `text` may be blank: then only the buttons show.
    KeyedMessageBox(QWidget* owner, const Settings& settings, const TextCatalog& texts,
                    TextView title, TextView text, TextView captions, TextView keys,
                    TextView closeKey, bool centre = false);

    // Shows the box modally and answers the key.
    Text Answer();
    // Pixels per dialog unit of the box's font, across and down.
    QSizeF DialogUnit() const { return unit_; }
    const MessageBoxLayout& Layout() const { return layout_; }

  protected:
    void reject() override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QRect Pixels(int x, int y, int width, int height) const;
    void PlaceOn(QWidget* owner);

    KeyedMessageBoxModel model_;
    QSizeF unit_;
    MessageBoxLayout layout_;
    QSize templateSize_;
    QTextEdit* text_ = nullptr;
    std::vector<QPushButton*> buttons_;
    Text answer_;
};

// The one-button box: general text 0 "Okay" as caption, key and close key.
void OkayMessageBox(QWidget* owner, const Settings& settings, const TextCatalog& texts,
                    TextView title, TextView text, bool centre = false);

// The toolkit's message box with one OK button, in the program font.
void StandardMessageBox(QWidget* owner, const Settings& settings, TextView title, TextView text,
                        QMessageBox::Icon icon);

// The desktop's prompts: keyed questions in KeyedMessageBox, messages and Yes/No questions in
// the platform's standard boxes. GUI thread only.
class QtPrompts : public UserPrompts {
  public:
    QtPrompts(const Settings& settings, const TextCatalog& texts)
        : settings_(settings), texts_(texts) {}
    // Boxes are owned by (and centred on) this window once it exists.
    void SetOwner(QWidget* owner) { owner_ = owner; }

    void ShowMessage(TextView title, TextView text, MessageIcon icon) override;
    bool AskYesNo(TextView title, TextView text) override;
    bool AskYesNoCancel(TextView title, TextView text, MessageIcon icon) override;
    Text AskKeyed(TextView title, TextView text, TextView captions, TextView keys,
                  TextView closeKey) override;

  private:
    bool Ask(QMessageBox::Icon icon, TextView title, TextView text,
             QMessageBox::StandardButtons buttons);

    const Settings& settings_;
    const TextCatalog& texts_;
    QWidget* owner_ = nullptr;
};

// The system clipboard's text. GUI thread only.
class QtClipboard : public Clipboard {
  public:
    Text ReadText() override;
    void WriteText(TextView text) override;
};

}  // namespace qf

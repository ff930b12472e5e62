/*
 * Gives the program's windows a common look and screen behaviour. ApplyDialogFace builds one style
 * sheet from the settings' colour profile and font: buttons, indicators and text fields always,
 * window colours unless the system colours are chosen. It then attaches at most one EdgeSnapper to
 * each top-level window. The snapper waits for a window to stop moving with the mouse released and
 * hands its frame to SnapToEdges. The remaining helpers fit rectangles on screen and turn stored
 * file filters into Qt's form.
 */
#include "ui/qt/dialog_face.h"

#include <QGuiApplication>
#include <QMoveEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <cmath>

#include "ui/edge_snapping.h"
#include "ui/qt/message_boxes.h"

namespace qf {
namespace {

// Example: 0x00336699 becomes red 0x99, green 0x66, blue 0x33.
QColor ToQColor(Colour colour) {
    // Settings colours are stored as 0x00BBGGRR.
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

QString Css(Colour colour) { return ToQColor(colour).name(); }

QColor Blend(Colour foreground, Colour background, double f) {
    const QColor a = ToQColor(foreground), b = ToQColor(background);
    return QColor(int((1 - f) * a.red() + f * b.red()), int((1 - f) * a.green() + f * b.green()),
                  int((1 - f) * a.blue() + f * b.blue()));
}

// A colour rule without a state paints disabled widgets too, so each gets a faded twin: text
// halfway into its background, a disabled field's background a little darker than an enabled one.
constexpr double kDisabledFade = 0.55;
// A disabled field's background is its own colour moved 12% toward the text colour.
constexpr double kDisabledFieldShade = 0.12;

QIcon DrawProgramIcon() {
    QIcon icon;
    // One pixmap per size in a single icon, so Qt can pick the closest size wherever the icon is
    // drawn.
    for (int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0x44, 0x99, 0xBB));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(0, 0, size, size), size / 5.0, size / 5.0);
        // Two arrows, one each way: traffic forwarded and answered.
        painter.setPen(QPen(Qt::white, std::max(1.5, size / 10.0), Qt::SolidLine, Qt::RoundCap));
        // The margin is 20% of the side. At size 32: m = 6.4 and w = 19.2, each arrowhead reaches
        // back 5.76 and spreads ±3.84. The pen is max(1.5, size/10), so 1.6 even at size 16.
        const double m = size * 0.2, w = size - 2 * m;
        for (auto [y, right] : {std::pair{size * 0.35, true}, std::pair{size * 0.65, false}}) {
            painter.drawLine(QPointF(m, y), QPointF(m + w, y));
            const double tip = right ? m + w : m, back = right ? -w * 0.3 : w * 0.3;
            painter.drawLine(QPointF(tip, y), QPointF(tip + back, y - w * 0.2));
            painter.drawLine(QPointF(tip, y), QPointF(tip + back, y + w * 0.2));
        }
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

ScreenArea AreaOf(const QRect& rect) {
    // QRect's right() and bottom() are inclusive, so a 100-pixel-wide rect at 0 gives right = 99.
    return {rect.left(), rect.top(), rect.right(), rect.bottom()};
}

ScreenLayout CurrentScreens() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    // Only the primary screen's available and full geometry is used, together with the whole
    // virtual desktop and the screen count.
    return {AreaOf(primary->availableGeometry()), AreaOf(primary->geometry()),
            AreaOf(primary->virtualGeometry()), int(QGuiApplication::screens().size())};
}

// Toolkits cannot adjust a move while the window manager carries it out, so the window snaps
// once it has come to rest with the mouse released.
class EdgeSnapper : public QObject {
  public:
    EdgeSnapper(QWidget& window, const Settings& settings)
        : QObject(&window), window_(&window), settings_(settings) {
        rest_.setSingleShot(true);
        rest_.setInterval(kRestMs);
        connect(&rest_, &QTimer::timeout, this, [this] { SnapWhenReleased(); });
        window.installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        // Every move restarts the timer, so snapping waits until 150 ms after the last move.
        // Returning false leaves each event to the window.
        if (event->type() == QEvent::Move && !snapping_ && settings_.LockWindowToScreenEdges)
            rest_.start();
        return false;
    }

  private:
    static constexpr int kRestMs = 150;

    void SnapWhenReleased() {
        if (!window_ || !window_->isVisible() || window_->isMaximized()) return;
        // While a button is still held, the timer restarts and the check repeats until release.
        if (QGuiApplication::mouseButtons() != Qt::NoButton) return rest_.start();
        const QRect frame = window_->frameGeometry();
        // Half the width difference between frame and client area: a frame of 810 around an
        // 800-wide window gives 5.
        const int border = (frame.width() - window_->width()) / 2;
        const WindowPlacement snapped = SnapToEdges(
            {frame.x(), frame.y(), frame.width(), frame.height(), border}, CurrentScreens());
        if (snapped.x == frame.x() && snapped.y == frame.y()) return;
        snapping_ = true;
        window_->move(snapped.x, snapped.y);
        snapping_ = false;
    }

    QPointer<QWidget> window_;
    const Settings& settings_;
    QTimer rest_;
    bool snapping_ = false;  // our own move is no reason to snap again
};

}  // namespace

QFont ProgramFont(const Settings& settings) {
    QFont font(QStringLiteral("Arial"));
    // A stored size of 30 becomes 24, and 4 becomes 6.
    font.setPointSize(std::clamp(settings.FontSize, 6, 24));
    return font;
}

int IndicatorSize(const QFont& font) {
    constexpr int kSmallest = 14;  // the style's own size at the usual font sizes
    // 0.8 of the line height, rounded: height 20 gives 16, while height 15 gives 12 and falls back
    // to 14.
    return std::max(kSmallest, int(std::lround(QFontMetricsF(font).height() * 0.8)));
}

const QIcon& ProgramIcon() {
    // Drawn once, on first use; later calls return the same icon.
    static const QIcon icon = DrawProgramIcon();
    return icon;
}

void ApplyDialogFace(QWidget& window, const Settings& settings, bool textFieldsKeepProfile) {
    const ColourProfile& c = settings.Colours;
    window.setFont(ProgramFont(settings));
    window.setWindowIcon(ProgramIcon());
    // Borders sit 70% toward the window background, and the hover/focus border 30%, so the hot
    // border stands out more.
    const QString border = Blend(c.WindowForeground, c.WindowBackground, 0.7).name();
    const QString hotBorder = Blend(c.WindowForeground, c.WindowBackground, 0.3).name();
    // The style sheet carries the font too: children styled by it would not inherit setFont.
    QString css = QStringLiteral("* { font-family: \"%1\"; font-size: %2pt; }")
                      .arg(window.font().family())
                      .arg(window.font().pointSize());
    css += QStringLiteral(
               "QPushButton { color: %1; background: %2; border: 1px solid %7;"
               " border-radius: 6px; padding: 3px 12px; }"
               "QPushButton:hover, QPushButton:focus { color: %3; background: %4;"
               " border-color: %8; }"
               "QPushButton:disabled { color: %5; background: %6; }")
               .arg(Css(c.ButtonNormalForeground), Css(c.ButtonNormalBackground),
                    Css(c.ButtonFocusedForeground), Css(c.ButtonFocusedBackground),
                    Css(c.ButtonDisabledForeground), Css(c.ButtonDisabledBackground), border,
                    hotBorder);
    css += QStringLiteral(
               "QCheckBox::indicator, QRadioButton::indicator { width: %1px; height: %1px; }")
               .arg(IndicatorSize(window.font()));
    const QString textFields =
        QStringLiteral(
            "QTextEdit, QPlainTextEdit, QLineEdit, QListWidget, QAbstractSpinBox,"
            " QComboBox { color: %1;"
            " background: %2; }")
            .arg(Css(c.TextBoxForeground), Css(c.TextBoxBackground)) +
        QStringLiteral(
            "QTextEdit:disabled, QPlainTextEdit:disabled, QLineEdit:disabled,"
            " QListWidget:disabled, QAbstractSpinBox:disabled, QComboBox:disabled"
            " { color: %1; background: %2; }")
            .arg(Blend(c.TextBoxForeground, c.TextBoxBackground, kDisabledFade).name(),
                 Blend(c.TextBoxBackground, c.TextBoxForeground, kDisabledFieldShade).name());
    // With the system colours on, only the text fields are styled, and only when the caller asks
    // them to keep the profile.
    if (!settings.UseWindowsColours) {
        css += QStringLiteral(
                   "QDialog, QMainWindow, QWidget#face, QLabel, QGroupBox, QCheckBox, QRadioButton"
                   " { color: %1; background: %2; }"
                   "QLabel:disabled, QGroupBox:disabled, QCheckBox:disabled,"
                   " QRadioButton:disabled { color: %3; }"
                   "QMenuBar { color: %1; background: %2; }")
                   .arg(Css(c.WindowForeground), Css(c.WindowBackground),
                        Blend(c.WindowForeground, c.WindowBackground, kDisabledFade).name());
        css += textFields;
    } else if (textFieldsKeepProfile) {
        css += textFields;
    }
    window.setStyleSheet(css);
    // Only top-level windows snap; a child styled here is left where its layout puts it.
    if (window.isWindow()) SnapToScreenEdges(window, settings);
}

void SnapToScreenEdges(QWidget& window, const Settings& settings) {
    // Wayland keeps window positions from applications.
    if (QGuiApplication::platformName() == QStringLiteral("wayland")) return;
    // A marker rather than findChild: the snapper has no meta-object of its own to cast by.
    static constexpr char kSnapping[] = "ferroxEdgeSnapping";
    // The property makes repeated ApplyDialogFace calls add no second snapper.
    if (window.property(kSnapping).toBool()) return;
    window.setProperty(kSnapping, true);
    new EdgeSnapper(window, settings);
}

QRect FitRectIntoArea(QRect rect, const QRect& area, int margin) {
    // Right and bottom are corrected first, then left and top. A rect wider than the grown area
    // therefore ends with its left edge on the area's left minus the margin: area 0..99, margin 0
    // and a 120-wide rect at -10 ends at 0..119.
    if (rect.right() > area.right() + margin) rect.moveRight(area.right() + margin);
    if (rect.bottom() > area.bottom() + margin) rect.moveBottom(area.bottom() + margin);
    if (rect.left() < area.left() - margin) rect.moveLeft(area.left() - margin);
    if (rect.top() < area.top() - margin) rect.moveTop(area.top() - margin);
    return rect;
}

QRect DesktopRect() {
    QRect desktop;
    // The bounding box of every screen, which also covers any gaps between screens.
    for (const QScreen* screen : QGuiApplication::screens()) desktop |= screen->geometry();
    return desktop;
}

QString QtFileFilter(TextView storedFilter) {
    const QStringList parts = ToQString(storedFilter).split(QLatin1Char('|'));
    QStringList filters;
    // Pairs of description and pattern; the loop stops at an empty description or an unpaired last
    // part.
    for (int i = 0; i + 1 < parts.size() && !parts[i].isEmpty(); i += 2) {
        QString pattern = parts[i + 1];
        pattern.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        if (pattern != QStringLiteral("*")) {
            // Lower- and upper-case forms are added and duplicates removed: "*.txt" becomes "*.txt
            // *.TXT".
            QStringList cases{pattern, pattern.toLower(), pattern.toUpper()};
            cases.removeDuplicates();
            pattern = cases.join(QLatin1Char(' '));
        }
        // Any text from the first "(" onward is dropped before the rebuilt pattern is added, so
        // "Text files (*.txt)" plus "*.txt" gives "Text files (*.txt *.TXT)", and entries are
        // joined by ";;".
        filters << parts[i].section(QLatin1Char('('), 0, 0).trimmed() + QStringLiteral(" (") +
                       pattern + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

}  // namespace qf

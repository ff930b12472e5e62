#pragma once
// Driving context menus in widget tests: a right-click (the context-menu event the platform
// sends for it) and the popup menu that opens.

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

namespace qf::testing {

// Polls for the popup for at most a second.
inline void ActOnPopup(const std::function<void(QMenu&)>& act, std::shared_ptr<bool> done,
                       int triesLeft = 200) {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible()) {
        if (triesLeft > 0) QTimer::singleShot(5, [=] { ActOnPopup(act, done, triesLeft - 1); });
        return;
    }
    act(*menu);
    menu->close();
    *done = true;
}

// Right-clicks `field` and hands the menu that opens to `act`; the menu closes after it.
inline void WithContextMenu(QWidget& field, const std::function<void(QMenu&)>& act) {
    auto done = std::make_shared<bool>(false);
    QTimer::singleShot(0, [act, done] { ActOnPopup(act, done); });
    auto* area = qobject_cast<QAbstractScrollArea*>(&field);
    QWidget* target = area ? area->viewport() : &field;
    const QPoint at(4, 4);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    EXPECT_TRUE(*done) << "no menu opened";
}

// Each item's caption and whether it is enabled.
inline std::map<QString, bool> MenuStates(QWidget& field) {
    std::map<QString, bool> states;
    WithContextMenu(field, [&](QMenu& menu) {
        for (QAction* action : menu.actions())
            if (!action->isSeparator()) states[action->text()] = action->isEnabled();
    });
    return states;
}

// Chooses the item captioned `caption` from the field's context menu.
inline void ChooseFromMenu(QWidget& field, const QString& caption) {
    WithContextMenu(field, [&](QMenu& menu) {
        for (QAction* action : menu.actions())
            if (action->text() == caption) return action->trigger();
        ADD_FAILURE() << "no item " << caption.toStdString();
    });
}

}  // namespace qf::testing

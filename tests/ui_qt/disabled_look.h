#pragma once
// Whether a disabled control looks disabled: the colours it is painted with while disabled must
// differ from those it has while enabled, or the enabling rules are invisible.

#include <gtest/gtest.h>

#include <QWidget>

namespace qf::testing {

inline bool DrawnDisabled(const QWidget& widget) {
    const QPalette& palette = widget.palette();
    const QPalette::ColorRole text = widget.foregroundRole();
    return !widget.isEnabled() &&
           palette.color(QPalette::Disabled, text) != palette.color(QPalette::Active, text);
}

// Every disabled control shown in `window` (at least `expected` of them) looks disabled.
inline void ExpectDisabledControlsDrawnDisabled(QWidget* window, int expected) {
    int disabled = 0;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (child->isEnabled() || !child->isVisible()) continue;
        ++disabled;
        EXPECT_TRUE(DrawnDisabled(*child))
            << child->metaObject()->className() << " " << child->objectName().toStdString();
    }
    EXPECT_GE(disabled, expected);
}

}  // namespace qf::testing

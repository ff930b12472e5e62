#pragma once
// Tests drive modal windows from inside their own loops: a poll finds the window once it shows.

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <type_traits>

namespace qf::testing {

template <typename T>
void ActWhenModalShows(const std::function<void(T*)>& act, QWidget* under) {
    auto* window = dynamic_cast<T*>(QApplication::activeModalWidget());
    if (window && window != under && window->isVisible())
        act(window);
    else
        QTimer::singleShot(5, [act, under] { ActWhenModalShows<T>(act, under); });
}

// Acts on the next modal window of type T that is not `under` once it shows. Each poll schedules
// the next by value, so no closure holds itself and nothing is left once the window was handled.
template <typename T = QWidget>
void OnNextModal(std::type_identity_t<std::function<void(T*)>> act, QWidget* under = nullptr) {
    QTimer::singleShot(0, [act, under] { ActWhenModalShows<T>(act, under); });
}

// Runs the loop until `condition` holds, at most 5 s.
inline bool WaitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 5000);
}

}  // namespace qf::testing

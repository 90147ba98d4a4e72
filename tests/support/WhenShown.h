#pragma once
// Runs `act` on the first modal dialog of type T that opens, looked for every few milliseconds
// (the test programs' modal deadline closes one that is never answered, failing the test).
#include <QApplication>
#include <QTimer>
#include <functional>

template <typename T>
void WhenShown(std::function<void(T*)> act) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget()); d && d->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(d);
        }
    });
    timer->start(5);
}

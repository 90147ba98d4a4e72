#pragma once
#include <QApplication>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// Drops down the menu of a tool button as the user does with its arrow and clicks the item
// captioned `item`. Returns the captions the menu offered (empty when no menu dropped down).
inline QStringList ChooseFromDropDown(QToolButton* button, const QString& item) {
    QStringList offered;
    QTimer::singleShot(0, [&offered, item] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            offered << a->text();
            if (a->text() == item) chosen = a;
        }
        if (chosen) QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        else menu->close();
    });
    button->showMenu();
    return offered;
}

#pragma once
#include "core/DataModuleHooks.h"
#include <QEvent>
#include <QObject>
#include <QString>
#include <QStringList>

// A page grid as the validators see it: records the columns it was put on.
class RecordingGrid : public velm::FieldErrorTarget {
public:
    void selectFieldColumn(const QString& fieldName) override { columns << fieldName; }
    void focusGrid() override { ++focused; }
    QStringList columns;
    int focused = 0;
};

// A page that counts the reload requests posted to it.
class ReloadCounter : public QObject {
public:
    bool event(QEvent* e) override;
    int reloads = 0;
};

// Delivers the events posted so far.
void DeliverPostedEvents();

#include "formLogs.h"
#include "core/DataMode.h"
#include <QDateTime>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velm {

TfrmLogs* frmLogs = nullptr;

TfrmLogs::TfrmLogs(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmLogs"));
    setWindowTitle(QStringLiteral("История изменений базы данных"));
    DBLogs = new QTableWidget(0, 9, this);
    DBLogs->setObjectName(QStringLiteral("DBLogs"));
    DBLogs->setHorizontalHeaderLabels({QStringLiteral("№ п/п"), QStringLiteral("Компьютер"),
                                       QStringLiteral("Пользователь\nкомпьютера"), QStringLiteral("Пользователь"),
                                       QStringLiteral("Объект"), QStringLiteral("Действие"),
                                       QStringLiteral("Кол-во\nзаписей\n(строк)"), QStringLiteral("Начало"),
                                       QStringLiteral("Окончание")});
    DBLogs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBLogs->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBLogs->setSelectionMode(QAbstractItemView::SingleSelection);
    DBLogs->verticalHeader()->hide();
    DBLogs->verticalHeader()->setDefaultSectionSize(18);
    DBLogs->horizontalHeader()->setMinimumHeight(58);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBLogs);
    resize(980, 480);
}

void TfrmLogs::showEvent(QShowEvent* e) {
    LoadLogs();
    QDialog::showEvent(e);
}

void TfrmLogs::LoadLogs() {
    DBLogs->setRowCount(0);
    if (!dm || !dm->HistoryAvailable()) return;
    db::Statement st = dm->ADOConnection.prepare(QStringLiteral(
        "SELECT Logs.Comp, Logs.CompUser, Logs.BaseUser, Objects.ObjName, Operations.OpName, Logs.\"Count\", "
        "Logs.StartTime, Logs.EndTime FROM Logs LEFT JOIN Objects ON Objects.ID = Logs.ObjectID "
        "LEFT JOIN Operations ON Operations.ID = Logs.OperationID ORDER BY Logs.ID"));
    int row = 0;
    while (st.step()) {
        DBLogs->insertRow(row);
        DBLogs->setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
        for (int c = 0; c < 8; ++c) {
            QString text = st.text(c);
            if (c >= 6) {
                const QDateTime t = st.value(c).toDateTime();
                if (t.isValid()) text = t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
            }
            DBLogs->setItem(row, c + 1, new QTableWidgetItem(text));
        }
        ++row;
    }
    DBLogs->resizeColumnsToContents();
    if (row > 0) DBLogs->setCurrentCell(row - 1, 0);
}

}  // namespace velm

#pragma once
// The agricultural pages in a main window over a project with the hand-made reference data of
// the calculation tests: two land users of one district with a soil row each, message boxes
// answered from a list and recorded.
#include "RunProject.h"
#include "agro/forms/AgroPages.h"
#include "agro/forms/formAgroZone.h"
#include "agro/forms/formRegPochvy.h"
#include "agro/forms/formZatraty.h"
#include "agro/forms/formZorPochvy.h"
#include "agro/forms/formZors.h"
#include "core/shell/MainWindow.h"
#include "core/shell/formLogin.h"
#include "core/shell/formTreeKLADR.h"
#include "grid/TavDBGrid.h"
#include "grid/TavInplaceEdit.h"
#include "platform/db/DataSet.h"
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <deque>
#include <gtest/gtest.h>

class AgroPagesFixture : public ::testing::Test {
protected:
    static constexpr const char* kRegion = "7700000000000";
    static constexpr const char* kDistrict = "7700000100000";
    static constexpr const char* kSecondDistrict = "7700000200000";

    void SetUp() override {
        zarya = agrotest::InsertZor(p.db(), QStringLiteral("СПК Заря"), QLatin1String(kDistrict));
        rassvet = agrotest::InsertZor(p.db(), QStringLiteral("СПК Рассвет"), QLatin1String(kDistrict));
        rowA = p.addRow(zarya, QStringLiteral("П-1"));
        rowB = p.addRow(rassvet, QStringLiteral("П-2"));
        p.markRows();
        velm::SetMessageBoxHook([this](const QString& text, int kind) {
            shown << text;
            kinds << kind;
            if (answers.empty()) return int(velm::ID_OK);
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
        velm::IsAdmin = true;
        window = std::make_unique<velm::TWndMain>();
        velm::WndMain = window.get();
        window->DatabaseReady = true;
        velm::RegisterAgroPages(window.get());
        window->PrepareTables();
        window->show();
    }
    void TearDown() override {
        window.reset();
        if (ownTree) {
            delete velm::frmTreeKLADR;
            velm::frmTreeKLADR = nullptr;
        }
        velm::WndMain = nullptr;
        velm::IsAdmin = false;
        velm::CurrentDataSet = nullptr;
    }
    // The address tree with the region "Область" and its two districts "Первый р-н" (kDistrict)
    // and "Второй р-н" (kSecondDistrict).
    void buildAddressTree() {
        if (!velm::frmTreeKLADR) {
            velm::frmTreeKLADR = new velm::TfrmTreeKLADR;
            ownTree = true;
        }
        QTreeWidget* t = velm::frmTreeKLADR->TreeKLADR;
        t->clear();
        velm::frmTreeKLADR->CodeList = {QLatin1String(kRegion), QLatin1String(kDistrict), QLatin1String(kSecondDistrict)};
        auto* root = new QTreeWidgetItem(t, {QStringLiteral("Область")});
        root->setData(0, Qt::UserRole, 0);
        const char* names[] = {"Первый р-н", "Второй р-н"};
        for (int i = 0; i < 2; ++i) new QTreeWidgetItem(root, {QString::fromUtf8(names[i])});
        root->child(0)->setData(0, Qt::UserRole, 1);
        root->child(1)->setData(0, Qt::UserRole, 2);
        t->expandAll();
    }
    // Shows a page through its ribbon action, as a click on the ribbon does.
    void showAction(const char* name) {
        QAction* action = window->Action(QLatin1String(name));
        ASSERT_NE(action, nullptr) << name;
        action->setEnabled(true);
        action->trigger();
    }
    // Clicks a tool button as the user does; false when it is hidden or disabled.
    static bool click(QToolButton* b) {
        if (!b || !b->isVisible() || !b->isEnabled()) return false;
        b->click();
        return true;
    }
    // Types into a cell of a grid in edit mode as the user does, and moves on to the next cell.
    static void typeInto(velm::grid::TTavDBGrid* g, int col, const QString& text) {
        ASSERT_GE(col, 0);
        g->setFocus();
        g->MoveColRow(col, g->Row(), true, true);
        g->ShowEditor();
        ASSERT_TRUE(g->EditorMode()) << "column " << col;
        g->Editor->selectAll();
        // Key by key with the typed character as the event's text (Cyrillic included).
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(g->Editor, &press);
            QCoreApplication::sendEvent(g->Editor, &release);
        }
        QTest::keyClick(g->Editor, Qt::Key_Right);
    }
    // Picks a name from the pick list of a cell as the user does: Alt+Down drops the list, the
    // arrows go to the name, Return takes it.
    static void pickFrom(velm::grid::TTavDBGrid* g, int col, const QString& name) {
        ASSERT_GE(col, 0);
        g->setFocus();
        g->MoveColRow(col, g->Row(), true, true);
        g->ShowEditor();
        ASSERT_TRUE(g->EditorMode()) << "column " << col;
        QTest::keyClick(g->Editor, Qt::Key_Down, Qt::AltModifier);
        QListWidget* list = g->Editor->PickList();
        ASSERT_TRUE(list && list->isVisible()) << "column " << col;
        const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        const int target = list->row(found.first());
        if (list->currentRow() < 0) QTest::keyClick(list, Qt::Key_Down);
        while (list->currentRow() < target) QTest::keyClick(list, Qt::Key_Down);
        while (list->currentRow() > target) QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Return);
    }
    int count(const QString& sql) { return p.db().scalar(sql).toInt(); }
    // Rows of a land user that a run wrote (the marks of markRows() gone).
    int valued(qint64 zor) {
        return count(QStringLiteral("SELECT COUNT(*) FROM ZorPochvy WHERE ZorID = %1 AND SCCost IS NOT -7").arg(zor));
    }

    RunProject p;
    qint64 zarya = 0, rassvet = 0;
    velm::agro::SoilRow rowA, rowB;
    std::deque<int> answers;
    QStringList shown;
    QList<int> kinds;  // the icons of the boxes shown
    std::unique_ptr<velm::TWndMain> window;
    bool ownTree = false;  // the address tree was made by buildAddressTree()
};

// Every page of the page table driven by hand over a project with rows in every table: as
// "user" nothing a user can press, double-click or type changes the project; as the
// administrator every numeric column takes a number of its kind with either decimal separator
// and refuses, with a message, a sign or a text it cannot hold.
#include "DialogFiller.h"
#include "DialogScript.h"
#include "PageDriving.h"
#include "SeededProject.h"
#include "StartedProgram.h"
#include "TempDir.h"
#include "core/DataMode.h"
#include "core/RangeHandlers.h"
#include "core/schema/TemplateFile.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/MainWindow.h"
#include "core/shell/pages/PageBase.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "grid/TavInplaceEdit.h"
#include "platform/AppMessageBox.h"
#include "platform/ValueRanges.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Statement.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <algorithm>
#include <map>

using namespace velm;
using namespace pagedriving;

namespace {

// Writes a user's action still makes, found by this probe and left to the owners of those
// dialogs: a page named here may change only the tables listed with it. None is known now;
// drop an entry once its write is refused for "user".
const std::map<QString, QStringList> kKnownUserWrites = {};

class PageProbe : public SeededPages {
protected:
    void SetUp() override { startSeeded(); }
    // Shows the page through its action as the ribbon does.
    void show(TPageBase*, const PageAction& action) { showAction(action.name); }
};

// What a user can do to a grid: double-click every column, the editing keys, typing and paste.
void probeGrid(grid::TTavDBGrid* g) {
    if (!g || !g->isVisible()) return;
    QApplication::clipboard()->setText(QStringLiteral("7"));
    const int row = g->GetFixedRows();
    for (int c = g->FixedCols; c < g->GetColCount(); ++c) {
        if (g->ColWidth(c) <= 0) continue;
        g->SetCol(c);
        const QRect cell = g->CellRect(c, row);
        if (cell.isEmpty()) continue;
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        hideOtherWindows();
    }
    g->SetCol(g->FirstVisibleCol());
    struct Key { Qt::Key key; Qt::KeyboardModifiers mods; };
    const Key keys[] = {{Qt::Key_Insert, Qt::NoModifier}, {Qt::Key_Delete, Qt::NoModifier},
                        {Qt::Key_Delete, Qt::ControlModifier}, {Qt::Key_7, Qt::NoModifier},
                        {Qt::Key_V, Qt::ControlModifier}, {Qt::Key_Return, Qt::NoModifier},
                        {Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Down, Qt::NoModifier}};
    for (const Key& k : keys) {
        QWidget* target = g->EditorMode() ? static_cast<QWidget*>(g->Editor) : static_cast<QWidget*>(g);
        QTest::keyClick(target, k.key, k.mods);
    }
}

}  // namespace

// The administrator first presses the pencil of every dialog that a "user" can open from the
// pages and closes it: what the administrator left behind must not let a user store anything.
TEST_F(PageProbe, AsUserNothingOnAnyPageChangesTheProject) {
    // With VELM_PROBE_SHOTS set, each page as "user" sees it, and each dialog met, is saved there.
    const QString shots = qEnvironmentVariable("VELM_PROBE_SHOTS");
    {
        DialogFiller pencils(DialogFiller::Mode::PressPencils, probeGrid);
        pencils.shots = shots;
        for (TPageBase* page : RegisteredPages())
            for (const PageAction& action : page->Row().actions) {
                IsAdmin = false;
                show(page, action);
                QList<QToolButton*> userButtons;
                for (QToolButton* b : page->findChildren<QToolButton*>())
                    if (b->isVisibleTo(page) && b->isEnabled() && !(page->Grid() && page->Grid()->isAncestorOf(b)))
                        userButtons << b;
                IsAdmin = true;
                for (QToolButton* b : userButtons) {
                    show(page, action);
                    b->click();
                    hideOtherWindows();
                }
            }
        EXPECT_EQ(pencils.overdue, QStringList());
    }
    DialogFiller filler(DialogFiller::Mode::Fill, probeGrid);
    filler.shots = shots;
    IsAdmin = false;
    QStringList writes;
    QStringList messages;
    for (TPageBase* page : RegisteredPages()) {
        const QString name = page->objectName();
        SCOPED_TRACE(name.toStdString());
        for (const PageAction& action : page->Row().actions) {
            const auto before = projectDigest();
            const QString where = name + QStringLiteral(" (") + QString::fromUtf8(action.name) + QStringLiteral(")");
            // Showing a page tells a user nothing: no box comes up.
            shown.clear();
            show(page, action);
            for (const QString& text : shown) messages << where + QStringLiteral(": ") + text;
            ASSERT_EQ(WndMain->CurrentPage, page);
            if (!shots.isEmpty())
                WndMain->grab().save(shots + QLatin1Char('/') + QString::fromUtf8(action.name) + QStringLiteral(".png"));
            // Every tool button, also one the enabling left disabled: its handler checks the role.
            for (QToolButton* b : page->findChildren<QToolButton*>()) {
                if (!b->isVisibleTo(page) || (page->Grid() && page->Grid()->isAncestorOf(b))) continue;
                show(page, action);
                b->setEnabled(true);
                b->click();
                hideOtherWindows();
            }
            show(page, action);
            probeGrid(page->Grid());
            hideOtherWindows();
            const QStringList changed = changedTables(before, projectDigest());
            const auto known = kKnownUserWrites.find(name);
            if (!changed.isEmpty() && !(known != kKnownUserWrites.end() && known->second == changed))
                writes << where + QStringLiteral(": ") + changed.join(", ");
        }
    }
    EXPECT_TRUE(writes.isEmpty()) << writes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(filler.overdue, QStringList());
    // The dialogs that kept data a user could change are among those filled.
    for (const char* dialog : {"frmSegments", "frmCadastrToKLADR"})
        EXPECT_TRUE(filler.met.contains(QLatin1String(dialog))) << dialog << " met: " << filler.met.join(", ").toStdString();
}

// The ribbon's XML dialogs open for every role: as "user", what is typed, ticked or chosen in
// them and the dialog closed leave the project as it was (an export takes the dialog's fields).
TEST_F(PageProbe, AsUserTheXmlRibbonDialogsStoreNothing) {
    IsAdmin = false;
    for (const char* name : {"aDistrSCCostXML", "aFdXML"}) {
        SCOPED_TRACE(name);
        const auto before = projectDigest();
        bool opened = false;
        DialogScript s;
        s.then([&opened](QWidget* w) {
            auto* d = qobject_cast<QDialog*>(w);
            if (!d) return;
            opened = true;
            for (QLineEdit* e : d->findChildren<QLineEdit*>())
                if (e->isVisible() && e->isEnabled() && !e->isReadOnly()) QTest::keyClicks(e, "7");
            for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
                if (b->isVisible() && b->isEnabled() && b->isCheckable()) QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
            d->reject();
        });
        QAction* a = WndMain->Action(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr);
        a->setEnabled(true);
        a->trigger();
        hideOtherWindows();
        EXPECT_TRUE(opened);
        EXPECT_EQ(changedTables(before, projectDigest()), QStringList());
    }
}

namespace {

struct NumberEntry {
    const char* text;
    bool pasted;       // through the clipboard instead of typed
};

// What the field's edit format allows: a minus sign, and the digits of 612.5.
bool allowsMinus(const QString& format) { return !format.startsWith(QLatin1Char('+')); }
bool holds612_5(const QString& format) {
    if (format.isEmpty()) return true;
    const QString digits = format.startsWith(QLatin1Char('#')) ? format : format.mid(1);
    const qsizetype dot = digits.indexOf(QLatin1Char('.'));
    return (dot < 0 ? digits.size() : dot) >= 3 && dot >= 0 && digits.size() - dot - 1 >= 1;
}

// Enters `entry` into the current cell as a user does and leaves the cell with Tab.
void enter(grid::TTavDBGrid* g, const NumberEntry& entry) {
    if (entry.pasted) {
        QApplication::clipboard()->setText(QString::fromUtf8(entry.text));
        QTest::keyClick(g, Qt::Key_F2);
        ASSERT_TRUE(g->EditorMode());
        g->Editor->selectAll();
        QTest::keyClick(g->Editor, Qt::Key_V, Qt::ControlModifier);
    } else {
        QTest::keyClicks(g, QString::fromUtf8(entry.text));
    }
    QTest::keyClick(g->EditorMode() ? static_cast<QWidget*>(g->Editor) : static_cast<QWidget*>(g), Qt::Key_Tab);
}

}  // namespace

TEST_F(PageProbe, NumericColumnsTakeNumbersOfTheirKindAndRefuseTheRestWithAMessage) {
    const NumberEntry entries[] = {{"612,5", false}, {"612.5", false}, {"-5", false},
                                   {"612,5", true},  {"-5", true},     {"12abc", true}};
    ModalCloser closer;
    int columns = 0;
    for (TPageBase* page : RegisteredPages()) {
        SCOPED_TRACE(page->objectName().toStdString());
        for (const PageAction& action : page->Row().actions) {
            SCOPED_TRACE(action.name);
            show(page, action);
            grid::TTavDBGrid* g = page->Grid();
            db::DataSet* ds = page->PageDataSet();
            if (!g || !ds || !ds->isActive() || ds->isEmpty()) continue;
            if (!page->Row().grid.alwaysEditing) {
                if (!page->tbEdit || !page->tbEdit->isVisibleTo(page)) continue;
                page->tbEdit->setEnabled(true);
                if (!page->tbEdit->isChecked()) page->tbEdit->click();
                if (!page->InEditMode()) continue;
            }
            for (int c = g->FixedCols; c < g->GetColCount(); ++c) {
                const grid::TTavDataColumn* column = g->Column(c);
                const grid::GridField* bound = column->Field.Field;
                if (!bound || !bound->isNumeric() || column->Field.ReadOnly || bound->readOnly() || column->PickList ||
                    column->ButtonStyle != 0 || bound->fieldKind() != grid::fkData || g->ColWidth(c) <= 0)
                    continue;
                SCOPED_TRACE(bound->fieldName().toStdString());
                ++columns;
                db::Field& f = ds->field(bound->fieldName());
                const bool integer = bound->dataType() == grid::FieldType::Integer;
                const QString format = bound->editFormat();
                for (const NumberEntry& e : entries) {
                    SCOPED_TRACE(std::string(e.text) + (e.pasted ? " pasted" : " typed"));
                    const QVariant before = f.value();
                    g->SetCol(c);   // scrolled into view
                    ASSERT_EQ(g->Col(), c);
                    if (g->EditorMode()) QTest::keyClick(g->Editor, Qt::Key_Escape);
                    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, g->CellRect(c, g->Row()).center());
                    shown.clear();
                    enter(g, e);
                    // The refusal names the field; the page's own checks of the record may speak too.
                    const bool told = std::any_of(shown.begin(), shown.end(),
                                                  [&](const QString& m) { return m.contains(f.displayName()); });
                    const QString text = QString::fromUtf8(e.text);
                    const bool minus = text.startsWith(QLatin1Char('-'));
                    const bool number = text != QLatin1String("12abc");
                    // Taken by the edit format, then held to the column's range (a share within 0–100 %).
                    const ValueRange* range = TypedFieldRange(*dm, *ds, bound->fieldName());
                    const bool inRange = !range || range->contains(minus ? -5.0 : 612.5);
                    const bool fits =
                        number && inRange && (minus ? allowsMinus(format) : !integer && holds612_5(format));
                    if (fits) {
                        EXPECT_FALSE(told);
                        EXPECT_DOUBLE_EQ(f.asFloat(), minus ? -5.0 : 612.5);
                    } else {
                        EXPECT_TRUE(told) << "refused with a message";
                        // A minus typed is refused at its key; what follows it is what the cell shows.
                        if (minus && !e.pasted && !allowsMinus(format)) EXPECT_EQ(f.value().toDouble(), 5.0);
                        else if (e.pasted || integer || !number || !inRange) EXPECT_EQ(f.value(), before) << "nothing stored";
                    }
                    if (ds->isEditing()) ds->cancel();
                    if (g->EditorMode()) QTest::keyClick(g->Editor, Qt::Key_Escape);
                }
            }
            if (page->tbEdit && page->tbEdit->isChecked()) page->tbEdit->click();
        }
    }
    EXPECT_GT(columns, 10);

}

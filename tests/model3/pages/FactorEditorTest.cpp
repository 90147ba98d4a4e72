// The factor editor opened from the factors page like a user does: values added, recoded and
// deleted with the plots and analogs that hold them following, refused inputs keeping the dialog
// open, the data source naming the factor, and Cancel changing nothing.
#include "PageFixture.h"
#include "model3/pages/formAddFactor.h"
#include "model3/pages/formFactors.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSet.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace velm;
using namespace velm::model3;

namespace {

class FactorEditorTest : public Model3PageTest {
protected:
    // A fresh factors page and a fresh add-factor dialog are built for each test. The message-box
    // hook records every text it is shown and answers ID_OK, so no message blocks the run and the
    // tests can compare what was said.
    void SetUp() override {
        OpenWindow();
        page = CreateFactorsPage(window.get());
        dialog = CreateAddFactorDialog(window.get());
        ShowPage("aFactors", page);
        SetMessageBoxHook([this](const QString& text, int) {
            messages << text;
            return int(ID_OK);
        });
    }
    // The hooks are reset before the base teardown.
    void TearDown() override {
        SetMessageBoxHook({});
        SetFactorEditor({});
        Model3PageTest::TearDown();
    }
    // On a match the function returns with the adtFactors cursor left on that record; each test
    // calls it before opening the editor. If no record has the name, FAIL() records a fatal
    // failure and returns from this helper only.
    void selectFactor(const QString& name) {
        db::DataSet& ds = *dm->adtFactors;
        for (ds.first(); !ds.eof(); ds.next())
            if (ds.field("Name").asString() == name) return;
        FAIL() << name.toStdString();
    }
    // Clicks the button, which opens the dialog modally, and runs `drive` in it; a dialog still
    // open afterwards is cancelled.
    void inDialog(QToolButton* button, const std::function<void()>& drive) {
        // The timer is armed before the click, so with zero delay it fires inside the dialog's
        // modal event loop. If the dialog is not visible by then, `shown` stays false and `drive`
        // is skipped.
        bool shown = false;
        QTimer::singleShot(0, [&] {
            shown = dialog->isVisible();
            if (shown) drive();
            if (dialog->isVisible()) QTest::mouseClick(dialog->bbCancel, Qt::LeftButton);
        });
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(shown);
    }
    // Matches only the text in column 0 and returns -1 when no row has it.
    int rowOf(const QString& text) {
        for (int r = 0; r < dialog->DBFQValues->rowCount(); ++r)
            if (dialog->DBFQValues->item(r, 0)->text() == text) return r;
        return -1;
    }
    // Assumes btAdd appends the new row last, with items already present in columns 0 and 1.
    void addValue(const QString& text, const QString& code) {
        QTest::mouseClick(dialog->btAdd, Qt::LeftButton);
        const int row = dialog->DBFQValues->rowCount() - 1;
        dialog->DBFQValues->item(row, 0)->setText(text);
        dialog->DBFQValues->item(row, 1)->setText(code);
    }
    // Each result is "value=code" sorted by value, for example "Деревянная=2".
    QStringList values(qint64 factor) {
        QStringList out;
        db::Statement st = project.db().prepare("SELECT FValue, FCode FROM FQValues WHERE FactorID = ?1 ORDER BY FValue");
        st.bind(1, factor);
        while (st.step()) out << st.text(0) + "=" + st.text(1);
        return out;
    }
    // The FI2 codes of the type-3 plots in plot order ("-" for none).
    QString codesOf(const char* table) {
        QString out;
        // VID2 is selected but only FI2 is read. A NULL becomes "-", and the trailing blank is
        // trimmed away.
        db::Statement st = project.db().prepare(QStringLiteral("SELECT FI2, VID2 FROM %1 ORDER BY ParcelID").arg(table));
        while (st.step()) out += (st.isNull(0) ? QStringLiteral("-") : st.text(0)) + QLatin1Char(' ');
        return out.trimmed();
    }

    TfrmFactors* page = nullptr;
    TfrmAddFactor* dialog = nullptr;
    QStringList messages;
};

}  // namespace

TEST_F(FactorEditorTest, RecodingAddingAndDeletingValuesReachThePlotsAndAnalogs) {
    ASSERT_TRUE(page->tbEditFactor->isVisible());
    selectFactor("Тип застройки");
    // Plots 1..8 hold codes 2 1 2 1 ... (wood, brick, ...).
    EXPECT_EQ(codesOf("Type3"), "2 1 2 1 2 1 2 1");
    // The count is taken before the edit so that, after code 2 is recoded to 5, the same number of
    // analogs is expected under 5.
    const int woodAnalogs = project.db().scalar("SELECT COUNT(*) FROM Analogs WHERE FI2 = 2").toInt();
    ASSERT_GT(woodAnalogs, 0);
    inDialog(page->tbEditFactor, [&] {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Изменить фактор"));
        EXPECT_TRUE(dialog->GroupBox1->isVisible());
        EXPECT_FALSE(dialog->cbDataSource->isVisible());
        EXPECT_EQ(dialog->DBFQValues->rowCount(), 2);
        // Recodes the wood value from 2 to 5. The brick row is made current next, so that btDel
        // removes it.
        dialog->DBFQValues->item(rowOf("Деревянная"), 1)->setText("5");
        dialog->DBFQValues->setCurrentCell(rowOf("Кирпичная"), 0);
        QTest::mouseClick(dialog->btDel, Qt::LeftButton);
        addValue("Панельная", "3");
        QTest::mouseClick(dialog->bbOk, Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible());
    });
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    EXPECT_EQ(values(data.kind), (QStringList{"Деревянная=5", "Панельная=3"}));
    // The recoded value's holders carry the new code; the deleted value's holders hold nothing.
    EXPECT_EQ(codesOf("Type3"), "5 - 5 - 5 - 5 -");
    // The four brick plots, which held code 1, lose both their code and their value name.
    EXPECT_EQ(project.db().scalar("SELECT COUNT(*) FROM Type3 WHERE FI2 IS NULL AND VID2 IS NULL").toInt(), 4);
    EXPECT_EQ(project.db().scalar("SELECT COUNT(*) FROM Analogs WHERE FI2 = 5").toInt(), woodAnalogs);
    // Neither old code survives: 1 was deleted and 2 was recoded.
    EXPECT_EQ(project.db().scalar("SELECT COUNT(*) FROM Analogs WHERE FI2 = 1 OR FI2 = 2").toInt(), 0);
}

TEST_F(FactorEditorTest, RefusedInputKeepsTheDialogOpenAndStoresNothing) {
    selectFactor("Тип застройки");
    struct Case {
        const char* what;
        QString name, value, code, message;
    };
    // Each case begins in a newly opened dialog. A case with an empty code adds no row, so "a name
    // of blanks" tests the name alone.
    const Case cases[] = {
        {"a name of blanks", "   ", "", "", "Введите правильно название фактора!!!"},
        {"a value equal but for case and blanks", "Тип застройки", " кирпичная ", "7", "Введите разные значения факторов!!!"},
        {"a code of 0", "Тип застройки", "Панельная", "0", "Введите правильно код фактора!!!"},
        {"a code that is no number", "Тип застройки", "Панельная", "три", "Введите правильно код фактора!!!"},
        {"a value of blanks", "Тип застройки", "  ", "4", "Введите правильно код фактора!!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        bool stayedOpen = false;
        inDialog(page->tbEditFactor, [&] {
            dialog->edName->setText(c.name);
            if (!c.code.isEmpty()) addValue(c.value, c.code);
            QTest::mouseClick(dialog->bbOk, Qt::LeftButton);
            stayedOpen = dialog->isVisible();
        });
        EXPECT_TRUE(stayedOpen);
        // Exactly one message is expected, the one for this case, which is why `messages` is
        // cleared per case.
        EXPECT_EQ(messages, QStringList{c.message});
        // After the dialog is cancelled, the stored values and the factor's name match the seeded
        // ones.
        EXPECT_EQ(values(data.kind), (QStringList{"Деревянная=2", "Кирпичная=1"}));
        EXPECT_EQ(project.db().scalar("SELECT Name FROM Factors WHERE ID = ?1", {data.kind}).toString(), QStringLiteral("Тип застройки"));
    }
}

TEST_F(FactorEditorTest, CancelLeavesValuesAndPlotsAsTheyWere) {
    selectFactor("Тип застройки");
    inDialog(page->tbEditFactor, [&] {
        // Both a recode and a new row are made before Cancel, so both kinds of change are checked
        // as discarded.
        dialog->DBFQValues->item(rowOf("Деревянная"), 1)->setText("9");
        addValue("Панельная", "3");
        QTest::mouseClick(dialog->bbCancel, Qt::LeftButton);
    });
    EXPECT_EQ(values(data.kind), (QStringList{"Деревянная=2", "Кирпичная=1"}));
    EXPECT_EQ(codesOf("Type3"), "2 1 2 1 2 1 2 1");
}

TEST_F(FactorEditorTest, ANewFactorTakesItsNameFromTheSourceAndKeepsItsValues) {
    inDialog(page->tbAddFactor, [&] {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Добавить фактор"));
        // OK stays disabled while the name is empty.
        EXPECT_FALSE(dialog->bbOk->isEnabled());  // no name yet
        ASSERT_TRUE(dialog->cbNumeric->isChecked());
        ASSERT_TRUE(dialog->cbDataSource->isVisible());
        // setCurrentIndex does not emit activated, so the signal is emitted by hand to run the
        // handler that a user's pick would trigger.
        dialog->cbDataSource->setCurrentIndex(1);
        emit dialog->cbDataSource->activated(1);
        EXPECT_EQ(dialog->edName->text(), QStringLiteral("Площадь участка (м2)"));
        // Made qualitative afterwards, the factor is the user's own with the values typed in.
        QTest::mouseClick(dialog->cbNumeric, Qt::LeftButton);
        EXPECT_FALSE(dialog->cbDataSource->isVisible());
        addValue("Малая", "1");
        addValue("Большая", "2");
        QTest::mouseClick(dialog->bbOk, Qt::LeftButton);
    });
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    db::Statement st = project.db().prepare("SELECT ID, Numeric, DataSource FROM Factors WHERE Name = 'Площадь участка (м2)'");
    ASSERT_TRUE(st.step());
    const qint64 id = st.int64(0);
    // The stored row is qualitative (Numeric 0) with DataSource "User", even though its name came
    // from a source.
    EXPECT_EQ(st.int64(1), 0);
    EXPECT_EQ(st.text(2), QStringLiteral("User"));
    EXPECT_EQ(values(id), (QStringList{"Большая=2", "Малая=1"}));
    // Adding the factor gives Type3 a column FI<id> for its codes.
    EXPECT_TRUE(project.db().columnNames("Type3").contains(QStringLiteral("FI%1").arg(id)));
}

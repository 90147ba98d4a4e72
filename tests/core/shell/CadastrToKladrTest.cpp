// The mapping of cadastral districts to classifier districts, through its dialog.
#include "ShellWindowFixture.h"
#include "core/shell/formCadastrToKLADR.h"
#include "core/shell/formTreeKLADR.h"
#include "grid/TavDBGrid.h"
#include <QTreeWidget>

class CadastrToKladrTest : public ShellWindowTest {
protected:
    void SetUp() override {
        ShellWindowTest::SetUp();
        path = createProject(QStringLiteral("Проект"));
        AddPlots(path, 120);  // cadastral districts 00 .. 39
        dialog = std::make_unique<TfrmCadastrToKLADR>(window.get());
        dialog->show();
    }
    void TearDown() override {
        dialog.reset();
        ShellWindowTest::TearDown();
    }
    int plotsWith(const QString& code) {
        return dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels WHERE KLADR = ?1"), {code}).toInt();
    }
    QString path;
    std::unique_ptr<TfrmCadastrToKLADR> dialog;
};

TEST_F(CadastrToKladrTest, FillChooseAndProcess) {
    ASSERT_NE(dialog->DBCadastrToKLADR, nullptr);
    db::DataSet& rows = *dialog->adtCadastrToKLADR;
    click(dialog->bbFillCadastr);
    EXPECT_EQ(rows.recordCount(), 40);
    click(dialog->bbFillCadastr);
    EXPECT_EQ(rows.recordCount(), 40) << "a second fill adds nothing";

    // The user picks the district of cadastral district 01 from the dropped address tree.
    ASSERT_TRUE(rows.locate(QStringLiteral("CADASTR"), QStringLiteral("01")));
    dialog->DBCadastrToKLADREditButtonClick();
    ASSERT_TRUE(frmTreeKLADR->isVisible());
    QTreeWidget* tree = frmTreeKLADR->TreeKLADR;
    QTreeWidgetItem* district = tree->findItems(QStringLiteral("Бондарский р-н"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_NE(district, nullptr);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(district).center());
    EXPECT_FALSE(frmTreeKLADR->isVisible());
    EXPECT_FALSE(rows.isEditing()) << "the choice is posted";
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
    EXPECT_EQ(rows.findField(QStringLiteral("KLADR"))->asString(), QStringLiteral("6800100000000"));
    EXPECT_EQ(rows.findField(QStringLiteral("KLADRAddress"))->asString(), QStringLiteral("Бондарский р-н"));

    click(dialog->bbProcess);
    EXPECT_EQ(plotsWith(QStringLiteral("6800100000000")), 3);
    EXPECT_EQ(plotsWith(QStringLiteral("6800000000000")), 117) << "districts without a code keep their plots' codes";
}

TEST_F(CadastrToKladrTest, OnlyTheAdministratorWritesThePlots) {
    click(dialog->bbFillCadastr);
    dm->ADOConnection.exec(QStringLiteral("UPDATE CadastrToKLADR SET KLADR = '6800100000000'"));
    IsAdmin = false;
    shown.clear();
    click(dialog->bbProcess);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Действие доступно только администратору!!!")});
    EXPECT_EQ(plotsWith(QStringLiteral("6800100000000")), 0);
}

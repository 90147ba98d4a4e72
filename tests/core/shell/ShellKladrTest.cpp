// The address tree of the project's region, the address pickers, the list of address codes and
// the mapping of cadastral districts to classifier districts.
#include "ShellWindowFixture.h"
#include "core/KladrAddress.h"
#include "core/shell/formKLADRs.h"
#include "core/shell/formTreeKLADR.h"
#include <QTreeWidget>

// Each case pairs a 13-digit code with the LIKE pattern expected for its level. The region
// "6800000000000" keeps its two region digits and "%". A city keeps eight digits and "%". A
// district likewise keeps "68001000", so only places filed directly under it match. A locality
// comes back whole, so it matches just itself. An empty code gives an empty pattern.
TEST(KladrLikePattern, FollowsTheLevelOfTheCode) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"6800000000000", "68%"},            // region
        {"6800000100000", "68000001%"},      // city of the region
        {"6800100000000", "68001000%"},      // district: its own places directly under it
        {"6800100000100", "6800100000100"},  // locality: exact
    };
    // Streaming the code after the check names the case that failed.
    for (const auto& [code, pattern] : cases) EXPECT_EQ(KladrLikePattern(QLatin1String(code)), QLatin1String(pattern)) << code;
}

// Each test starts from the shell window set up by ShellWindowTest and a newly created project
// named "Проект". Its path is kept for tests that add plots to it.
class KladrTest : public ShellWindowTest {
protected:
    void SetUp() override {
        ShellWindowTest::SetUp();
        path = createProject(QStringLiteral("Проект"));
    }
    // The tree widget inside the shared tree form frmTreeKLADR.
    QTreeWidget* tree() const { return frmTreeKLADR->TreeKLADR; }
    QString path;
};

// The region is the single top-level node and is selected from the start. Its children are
// districts and cities, while localities such as "Бондари с" stay out of the tree.
TEST_F(KladrTest, TreeHoldsTheRegionWithItsDistrictsAndCities) {
    ASSERT_NE(frmTreeKLADR, nullptr);
    ASSERT_EQ(tree()->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree()->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("Тамбовская обл"));
    EXPECT_EQ(frmTreeKLADR->SelectedCode(), kRegionCode);
    QStringList children;
    for (int i = 0; i < root->childCount(); ++i) children << root->child(i)->text(0);
    EXPECT_TRUE(children.contains(QStringLiteral("Тамбов г")));
    EXPECT_TRUE(children.contains(QStringLiteral("Бондарский р-н")));
    EXPECT_FALSE(children.contains(QStringLiteral("Бондари с"))) << "localities are not in the tree";
    // CodeList is expected to hold one code for the root and one for each child, so 1 + childCount
    // entries.
    EXPECT_EQ(frmTreeKLADR->CodeList.size(), root->childCount() + 1);

    // With true, the 13-digit code is looked up. With false, the 11-digit "68001000000" names the
    // same district, while 12 digits or a code not in the tree give an empty string.
    EXPECT_EQ(frmTreeKLADR->AddressOf(QStringLiteral("6800100000000"), true), QStringLiteral("Бондарский р-н"));
    EXPECT_EQ(frmTreeKLADR->AddressOf(QStringLiteral("68001000000"), false), QStringLiteral("Бондарский р-н"));
    EXPECT_EQ(frmTreeKLADR->AddressOf(QStringLiteral("680010000000"), false), QString()) << "12 digits";
    EXPECT_EQ(frmTreeKLADR->AddressOf(QStringLiteral("6899900000000"), false), QString());
    EXPECT_EQ(frmTreeKLADR->AddressOf(kRegionCode, true), QStringLiteral("Тамбовская обл"));

    // Walking the districts as the exports do.
    QStringList walked;
    // SelectNext moves the selection one node on and reports it through OnSelect with the full
    // path. It returns false after the last node, so starting from the selected root the loop
    // reports each child once.
    frmTreeKLADR->OnSelect = [&](const QString& code, const QString& path) { walked << path; };
    while (frmTreeKLADR->SelectNext()) {}
    EXPECT_EQ(walked.size(), root->childCount());
    EXPECT_TRUE(walked.first().startsWith(QStringLiteral("Тамбовская обл, ")));
    const QString last = frmTreeKLADR->SelectedCode();
    // A call past the end changes nothing: the selection stays on the last node.
    EXPECT_FALSE(frmTreeKLADR->SelectNext());
    EXPECT_EQ(frmTreeKLADR->SelectedCode(), last);
    // The callback captures the local list by reference, so it is cleared before that list goes
    // out of scope.
    frmTreeKLADR->OnSelect = nullptr;
}

TEST_F(KladrTest, NodesShowWhereLandUsersAre) {
    dm->ADOConnection.exec(QStringLiteral("INSERT INTO Zors (Name, KLADR) VALUES ('СПК Заря', '6800100000000')"));
    // The tree is rebuilt after the insert. The check expects green for the one district holding a
    // land user, grey for the other children, and green for the region root.
    frmTreeKLADR->LoadTree();
    QTreeWidgetItem* root = tree()->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i) {
        const bool expected = root->child(i)->text(0) == QStringLiteral("Бондарский р-н");
        EXPECT_EQ(root->child(i)->icon(0).name(), expected ? QStringLiteral("folder-green") : QStringLiteral("folder-grey"))
            << root->child(i)->text(0).toStdString();
    }
    EXPECT_EQ(root->icon(0).name(), QStringLiteral("folder-green"));
}

TEST_F(KladrTest, PickerChoosesFromTheTreeAndClearsWithDelete) {
    QWidget page;
    TfrmKLADR picker(&page);
    page.show();
    // SyncKladrPickers hands the tree's current selection to the pickers, so this freshly made
    // picker shows the region.
    SyncKladrPickers();
    EXPECT_EQ(picker.GetCode(), kRegionCode) << "pickers follow the tree's selection";
    EXPECT_EQ(picker.GetAddress(), QStringLiteral("Тамбовская обл"));
    std::vector<std::pair<QString, QString>> told;
    picker.OnChange = [&](TfrmKLADR*, const QString& code, const QString& name) { told.emplace_back(code, name); };
    // SetCode changes the code and the shown name without calling OnChange. Only the choices made
    // through the tree and the Delete key below reach the owner.
    picker.SetCode(QStringLiteral("6800000100000"));
    EXPECT_EQ(picker.GetAddress(), QStringLiteral("Тамбов г"));
    EXPECT_TRUE(told.empty()) << "SetCode never tells the owner";

    // Pressing sbViewTree opens the tree with the picker's own code selected.
    click(picker.sbViewTree);
    ASSERT_TRUE(frmTreeKLADR->isVisible());
    EXPECT_EQ(frmTreeKLADR->SelectedCode(), QStringLiteral("6800000100000"));
    QTreeWidgetItem* district = tree()->findItems(QStringLiteral("Бондарский р-н"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_NE(district, nullptr);
    const QRect r = tree()->visualItemRect(district);
    // A real click on the node's centre closes the tree and fires OnChange once with the code and
    // the full path. The picker shows just the node's own name, and its tree button is released.
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_FALSE(frmTreeKLADR->isVisible());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, QStringLiteral("6800100000000"));
    EXPECT_EQ(told[0].second, QStringLiteral("Тамбовская обл, Бондарский р-н"));
    EXPECT_EQ(picker.GetAddress(), QStringLiteral("Бондарский р-н"));
    EXPECT_FALSE(picker.sbViewTree->isChecked());

    // Delete in the address field empties the picker and reports an empty code and name to the
    // owner.
    QTest::keyClick(picker.edAddress, Qt::Key_Delete);
    EXPECT_TRUE(picker.GetCode().isEmpty());
    EXPECT_TRUE(picker.GetAddress().isEmpty());
    ASSERT_EQ(told.size(), 2u);
    EXPECT_TRUE(told[1].first.isEmpty() && told[1].second.isEmpty());
}

TEST_F(KladrTest, AddressCodeListIsSavedAsText) {
    ASSERT_NE(frmKLADRs, nullptr);
    // FillList puts one row per code of the tree's CodeList into the grid.
    frmKLADRs->FillList();
    ASSERT_EQ(frmKLADRs->vle->rowCount(), frmTreeKLADR->CodeList.size());
    QString proposed;
    // Both the queued file list and the dialog hook answer with codes.txt. The hook also records
    // the name the save dialog proposed.
    files = {dir.file(QStringLiteral("codes.txt"))};
    auto previous = SetFileDialogHook([&](FileDialogKind, const QString& p) {
        proposed = p;
        return dir.file(QStringLiteral("codes.txt"));
    });
    // The file is written as "name=code" lines, region first, as the checks below read it back.
    EXPECT_TRUE(frmKLADRs->btSaveClick());
    // The previous hook is put back so later tests see the dialog as before.
    SetFileDialogHook(previous);
    EXPECT_EQ(proposed, QStringLiteral("Тамбовская обл (КЛАДР объектов).txt"));
    QFile f(dir.file(QStringLiteral("codes.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Тамбовская обл=6800000000000\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nТамбов г=6800000100000\n")));
}

// With 120 plots over 40 cadastral districts, each district holds three plots.
// FillCadastrDistricts adds one CadastrToKLADR row per district not yet listed and returns how
// many it added: 40 the first time, 0 the second.
TEST_F(KladrTest, CadastralDistrictsAreMappedOnceAndRowsWithoutACodeAreSkipped) {
    AddPlots(path, 120);  // cadastral districts 00 .. 39
    db::Connection& c = dm->ADOConnection;
    EXPECT_EQ(FillCadastrDistricts(c), 40);
    EXPECT_EQ(FillCadastrDistricts(c), 0) << "a second fill adds nothing";
    // District 01 gets a classifier code and 02 an empty one. The plots of 02 and 03 are marked
    // 'keep' to show which rows the mapping touches.
    c.exec(QStringLiteral("UPDATE CadastrToKLADR SET KLADR = '6800100000000' WHERE CADASTR = '01'"));
    c.exec(QStringLiteral("UPDATE CadastrToKLADR SET KLADR = '' WHERE CADASTR = '02'"));
    c.exec(QStringLiteral("UPDATE Parcels SET KLADR = 'keep' WHERE substr(CadastralNo, 4, 2) IN ('02', '03')"));
    // ProcessCadastrMapping returns the number of plots it changed. The three plots of district 01
    // take its code. The row for 02 has an empty code and is skipped. No code is set for 03, so
    // its three plots and those of 02 keep 'keep': six in all.
    EXPECT_EQ(ProcessCadastrMapping(c, kRegionCode), 3);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels WHERE KLADR = '6800100000000'")).toInt(), 3);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels WHERE KLADR = 'keep'")).toInt(), 6);
}

/*
 * Checks project variables: numbers are stored with a dot and shown with the locale's decimal
 * separator only when asked, setting a name again rewrites its one row, and names match
 * case-sensitively.
 */
#include "ProjectFixture.h"
#include "core/ProjectVars.h"
#include <QLocale>
#include <gtest/gtest.h>

using namespace velm;

namespace {
// saved is built before the constructor body runs, so it holds the default in force before the
// switch, and the destructor puts that default back.
struct CommaLocale {
    QLocale saved;
    CommaLocale() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    ~CommaLocale() { QLocale::setDefault(saved); }
};
}  // namespace

TEST(ProjectVars, NumbersRoundTripUnderACommaLocale) {
    ProjectFixture f;
    ASSERT_TRUE(f.open());
    // Declared after the fixture, so it is destroyed first and the earlier locale returns before
    // the fixture is torn down.
    CommaLocale comma;
    ASSERT_EQ(LocaleDecimalSeparator(), ",");

    SetProjectVar("KK", "2,5", true);
    EXPECT_EQ(f.db().scalar("SELECT VarValue FROM ProjectData2 WHERE VarName='KK'").toString(), "2.5");
    EXPECT_EQ(GetProjectVar("KK", true), "2,5");
    EXPECT_EQ(GetProjectVar("KK", false), "2.5");

    SetProjectVar("PP", "1.2.3", false);
    EXPECT_EQ(GetProjectVar("PP", true), "1,2.3");  // only the first separator converts

    SetProjectVar("EnterCost6", "", false);
    // An empty stored value reads as "0" when converted, while an unknown name reads as empty
    // either way.
    EXPECT_EQ(GetProjectVar("EnterCost6", true), "0");
    EXPECT_EQ(GetProjectVar("NoSuchVariable", true), "");
    EXPECT_EQ(GetProjectVar("NoSuchVariable", false), "");
}

TEST(ProjectVars, SetEditsTheExistingRowOrAppendsOne) {
    ProjectFixture f;
    ASSERT_TRUE(f.open());
    SetProjectVar("SenderName", "Комитет 'Земля'");
    SetProjectVar("SenderName", "Комитет №2");
    EXPECT_EQ(f.db().scalar("SELECT COUNT(*) FROM ProjectData2 WHERE VarName='SenderName'").toInt(), 1);
    EXPECT_EQ(GetProjectVar("SenderName"), "Комитет №2");
    EXPECT_EQ(GetProjectVar("sendername"), "");  // names match exactly
}

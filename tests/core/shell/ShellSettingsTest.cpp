// The settings dialog, opened from the application menu by the administrator.
#include "ShellWindowFixture.h"
#include "core/shell/Type6Costs.h"
#include "core/shell/formProperty.h"
#include <QButtonGroup>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>

// Each test starts with a new project, logged in as its administrator, holding 70 plots. Ten of
// them (i = 5, 12, ... 68) have calculation type 6, and their Cost and SCCost are both set to 7,
// so a sum of 70 in either column means no plot was rewritten.
class SettingsTest : public ShellWindowTest {
protected:
    void SetUp() override {
        ShellWindowTest::SetUp();
        path = createProject(QStringLiteral("Проект"));
        AddPlots(path, 70);  // ten plots of calculation type 6
        // As an administrator left it: one value per plot, profit and capitalisation set.
        SetProjectVar(QStringLiteral("TypeCost6"), QStringLiteral("0"));
        SetProjectVar(QStringLiteral("PP"), QStringLiteral("10"));
        SetProjectVar(QStringLiteral("KK"), QStringLiteral("0.05"));
        // With the stored value empty, the dialog is expected to show the global nMinFields.
        SetProjectVar(QStringLiteral("nMinFields"), QString());
        dm->ADOConnection.exec(QStringLiteral("UPDATE Parcels SET Cost = 7, SCCost = 7 WHERE CalcNo = 6"));
    }
    // Opens the dialog, lets `fill` play the user, and returns whether it closed with OK.
    bool settings(const std::function<void(TfrmProperty*)>& fill) {
        // The step runs on the dialog once it is shown: fill plays the user, and the outcome is
        // read while still inside the step. A dialog left open by a refused value or by no click
        // is cancelled, so the command returns.
        DialogScript s;
        bool accepted = false;
        s.then([&](QWidget* w) {
            auto* d = static_cast<TfrmProperty*>(w);
            fill(d);
            accepted = !d->isVisible() && d->result() == QDialog::Accepted;
            if (d->isVisible()) click(d->bbCancel);
        });
        press("aProperties");
        expectScriptDone(s);
        return accepted;
    }
    // Clicks the radio button whose group id is the rule number.
    static void chooseRule(TfrmProperty* d, int rule) { click(d->rgTypeCost6Items->button(rule)); }
    // Reads a stored project variable; one that is unset reads as empty.
    QString var(const char* name) { return GetProjectVar(QLatin1String(name)); }
    // TOTAL gives 0.0, not NULL, when no row or only NULLs match.
    double sumType6(const char* column) {
        return dm->ADOConnection.scalar(QStringLiteral("SELECT TOTAL(%1) FROM Parcels WHERE CalcNo = 6").arg(QLatin1String(column)))
            .toDouble();
    }
    QString path;
};

TEST_F(SettingsTest, AreaBandExpressionFollowsTheBands) {
    EXPECT_TRUE(AreaBandExpression(dm->ADOConnection).isEmpty());
    // The bands go in out of order and come back ordered by Ot. Their bounds in hectares become
    // square metres as parameters (1 → 10000, 5 → 50000). The PerGa 0 band gives a fixed cost, the
    // PerGa 1 band a cost per hectare, and areas of 50000 m2 or more get NULL.
    dm->ADOConnection.exec(QStringLiteral("INSERT INTO MejCosts (Ot, Do, Cost, PerGa) VALUES (1, 5, 300, 1), (0, 1, 1500, 0)"));
    const AreaBands bands = AreaBandExpression(dm->ADOConnection);
    EXPECT_EQ(bands.sql, QStringLiteral("IIF(Area < ?1, ?2, IIF(Area < ?3, Area/10000.*?4, NULL))"));
    EXPECT_EQ(bands.params, (QVariantList{10000.0, 1500.0, 50000.0, 300.0}));
}

TEST_F(SettingsTest, ShowsTheStoredSettings) {
    settings([](TfrmProperty* d) {
        EXPECT_EQ(d->edPP->text(), QStringLiteral("10"));
        EXPECT_EQ(d->edKK->text(), QStringLiteral("0.05"));
        // Rule 0 enables the whole-value edit and disables the specific-value edit.
        EXPECT_EQ(d->TypeCost6Index(), 0);
        EXPECT_TRUE(d->edEnterCost6->isEnabled());
        EXPECT_FALSE(d->edEnterSCCost6->isEnabled());
        EXPECT_EQ(d->udLenUPKS->value(), 4);
        EXPECT_EQ(d->udMinFields->value(), nMinFields);
        // The XML date label shows today's date in ISO form.
        EXPECT_EQ(d->lbXMLDate->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    });
}

TEST_F(SettingsTest, RuleChangeAsksWithThePlotCountAndStoresWithTheRewrite) {
    // The change is refused first, then accepted; the No run must leave the stored rule and values
    // as they were.
    for (const int answer : {ID_NO, ID_YES}) {
        shown.clear();
        answers = {answer};
        // Rule 0 becomes rule 1 with a specific value of 2.5.
        const bool ok = settings([](TfrmProperty* d) {
            chooseRule(d, Type6OneSpecificValue);
            d->edEnterSCCost6->setText(QStringLiteral("2.5"));
            click(d->bbOk);
        });
        ASSERT_FALSE(shown.isEmpty());
        // The count 10 is the number of type-6 plots.
        EXPECT_EQ(shown.first(), QStringLiteral("Стоимость 10 участков 6 ВР будет пересчитана по новому правилу. Продолжить?"));
        if (answer == ID_NO) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(var("TypeCost6"), QStringLiteral("0")) << "No stores nothing";
            EXPECT_DOUBLE_EQ(sumType6("SCCost"), 70);
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(var("TypeCost6"), QStringLiteral("1"));
            EXPECT_EQ(var("EnterSCCost6"), QStringLiteral("2.5"));
            // Ten plots at 2.5 each give 25, and each Cost is 2.5 times that plot's area.
            EXPECT_DOUBLE_EQ(sumType6("SCCost"), 25);
            EXPECT_DOUBLE_EQ(sumType6("Cost"),
                             2.5 * dm->ADOConnection.scalar(QStringLiteral("SELECT TOTAL(Area) FROM Parcels WHERE CalcNo = 6")).toDouble());
        }
    }
    // OK with the same rule and value rewrites nothing.
    dm->ADOConnection.exec(QStringLiteral("UPDATE Parcels SET SCCost = 1 WHERE CalcNo = 6"));
    shown.clear();
    // OK with nothing touched counts as accepted.
    EXPECT_TRUE(settings([](TfrmProperty* d) { click(d->bbOk); }));
    EXPECT_TRUE(shown.isEmpty());
    // Each SCCost set to 1 above stays, 10 in all. The two accepted dialogs, not the refused one,
    // leave the two history rows checked below.
    EXPECT_DOUBLE_EQ(sumType6("SCCost"), 10);
    // The settings change is in the change history.
    EXPECT_EQ(dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(*) FROM Logs JOIN Objects ON Objects.ID = Logs.ObjectID "
                                                      "WHERE Objects.ProgName = 'aProperties_'")).toInt(), 2);
}

// The question before a rule change says what will happen to the values: re-valued, or cleared
// until entered plot by plot.
TEST_F(SettingsTest, TheRuleQuestionSaysWhatHappensToTheValues) {
    // Each rule with the question its change should ask.
    struct Case {
        int rule;
        const char* question;
    };
    const Case cases[] = {
        {Type6OneSpecificValue, "Стоимость 10 участков 6 ВР будет пересчитана по новому правилу. Продолжить?"},
        {Type6PerPlot, "Стоимость 10 участков 6 ВР будет очищена: по новому правилу она вводится для каждого участка, и до "
                       "ввода участки останутся без стоимости. Продолжить?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        shown.clear();
        // Every question is refused, so each case also checks that the type-6 values stay at 70.
        answers = {ID_NO};
        settings([&c](TfrmProperty* d) {
            chooseRule(d, c.rule);
            d->edEnterSCCost6->setText(QStringLiteral("2.5"));
            click(d->bbOk);
        });
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.first(), QString::fromUtf8(c.question));
        EXPECT_DOUBLE_EQ(sumType6("SCCost"), 70) << "No changes nothing";
    }
}

// Settings stored with OK tell every page and window on screen to read their figures again;
// a cancelled dialog changes nothing and says nothing.
TEST_F(SettingsTest, StoredSettingsTellThePagesToReadTheirFiguresAgain) {
    // Cancel emits nothing. RefreshPending is cleared before the storing OK, so a flag set
    // afterwards comes from that store.
    QSignalSpy changed(window.get(), &TWndMain::SettingsChanged);
    EXPECT_FALSE(settings([](TfrmProperty* d) { click(d->bbCancel); }));
    EXPECT_EQ(changed.count(), 0);
    dm->RefreshPending.fill(false);
    answers = {ID_YES};
    EXPECT_TRUE(settings([](TfrmProperty* d) {
        chooseRule(d, Type6OneSpecificValue);
        d->edEnterSCCost6->setText(QStringLiteral("2.5"));
        click(d->bbOk);
    }));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(dm->RefreshPending[0]) << "the lists not on screen read again when shown";
}

// Each refused value shows one error, keeps the dialog open and stores nothing. That includes the
// date format typed alongside it, which stays at its default ГГГГ-ММ-ДД.
TEST_F(SettingsTest, InvalidValuesKeepTheDialogOpenAndStoreNothing) {
    struct Case {
        int rule;
        QString value;
        QString message;
    };
    const Case cases[] = {
        {Type6OneValue, QStringLiteral("0"), QStringLiteral("Введите правилно стоимость участка!!!")},
        {Type6OneValue, QStringLiteral("много"), QStringLiteral("Введите правилно стоимость участка!!!")},
        {Type6OneSpecificValue, QString(), QStringLiteral("Введите правилно удельную стоимость участка!!!")},
        {Type6ByAreaBands, QString(), QStringLiteral("Заполните таблицу \"Стоимость межевания\"!!!")},
    };
    for (const Case& c : cases) {
        shown.clear();
        // kinds is cleared together with shown, so index 0 pairs with the first message.
        kinds.clear();
        const bool ok = settings([&](TfrmProperty* d) {
            // Rule 0 takes its value in edEnterCost6 and the other rules in edEnterSCCost6. The
            // band rule fails here because MejCosts is still empty.
            chooseRule(d, c.rule);
            (c.rule == Type6OneValue ? d->edEnterCost6 : d->edEnterSCCost6)->setText(c.value);
            d->edXMLDateFmt->setText(QStringLiteral("ДД.ММ.ГГГГ"));
            click(d->bbOk);
            EXPECT_TRUE(d->isVisible()) << c.message.toStdString();
        });
        EXPECT_FALSE(ok);
        // Exactly one message appears, since the error comes before any rule-change question.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0], c.message);
        EXPECT_EQ(kinds[0], MB_ERROR) << c.message.toStdString();
        EXPECT_EQ(var("TypeCost6"), QStringLiteral("0"));
        EXPECT_EQ(var("XMLDateFmt"), QStringLiteral("ГГГГ-ММ-ДД"));
    }
    // Rule 2 takes any text in both edits and stores it unchanged.
    answers = {ID_YES};
    // Yes answers the rule-change question, and rule 2 then clears Cost on all ten plots.
    EXPECT_TRUE(settings([](TfrmProperty* d) {
        chooseRule(d, Type6PerPlot);
        d->edEnterCost6->setText(QStringLiteral("abc"));
        click(d->bbOk);
    }));
    EXPECT_EQ(var("EnterCost6"), QStringLiteral("abc"));
    EXPECT_EQ(dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels WHERE CalcNo = 6 AND Cost IS NULL")).toInt(), 10);
}

// The profit and the capitalisation take a decimal comma as every grid does, and are stored with
// a point; a capitalisation that is not above zero is refused, since every rent is divided by it.
TEST_F(SettingsTest, ProfitAndCapitalisationTakeEitherSeparatorAndTheCapitalisationIsPositive) {
    // before defaults to 0.05; storedPP and storedKK matter only for accepted cases.
    struct Case {
        QString pp, kk;
        QString message;  // empty: accepted
        QString storedPP, storedKK;
        QString before = QStringLiteral("0.05");  // the coefficient the project holds
    };
    // A comma becomes a point (12,5 → 12.5) and spaces around the coefficient are dropped. Zero
    // and negatives are refused as not above zero, and 0,0,8 is refused as unreadable.
    const Case cases[] = {
        {QStringLiteral("12,5"), QStringLiteral("0,08"), QString(), QStringLiteral("12.5"), QStringLiteral("0.08")},
        {QStringLiteral("10"), QStringLiteral(" 0.07 "), QString(), QStringLiteral("10"), QStringLiteral("0.07")},
        {QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("Коэффициент капитализации должен быть больше нуля!!!")},
        {QStringLiteral("10"), QStringLiteral("-0,05"), QStringLiteral("Коэффициент капитализации должен быть больше нуля!!!")},
        {QStringLiteral("10"), QStringLiteral("0,0,8"), QStringLiteral("Введите правильно коэффициент капитализации!!!")},
        // Refused however little the project held before: none, or the zero of an older version.
        {QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("Коэффициент капитализации должен быть больше нуля!!!"), {}, {},
         QString()},
        {QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("Коэффициент капитализации должен быть больше нуля!!!"), {}, {},
         QStringLiteral("0")},
        {QStringLiteral("10"), QStringLiteral("-1"), QStringLiteral("Коэффициент капитализации должен быть больше нуля!!!"), {}, {},
         QStringLiteral("-1")},
    };
    for (const Case& c : cases) {
        SetProjectVar(QStringLiteral("PP"), QStringLiteral("10"));
        SetProjectVar(QStringLiteral("KK"), c.before);
        // A valid rule-0 value, so only PP and KK decide the outcome.
        SetProjectVar(QStringLiteral("EnterCost6"), QStringLiteral("1000"));
        shown.clear();
        // Yes to any questions the change raises.
        answers = {ID_YES, ID_YES};
        const bool ok = settings([&](TfrmProperty* d) {
            d->edPP->setText(c.pp);
            d->edKK->setText(c.kk);
            click(d->bbOk);
        });
        EXPECT_EQ(ok, c.message.isEmpty()) << c.kk.toStdString();
        if (c.message.isEmpty()) {
            EXPECT_EQ(var("PP"), c.storedPP);
            EXPECT_EQ(var("KK"), c.storedKK);
        } else {
            ASSERT_FALSE(shown.isEmpty()) << c.kk.toStdString();
            // The last message is checked, since questions may come before the error.
            EXPECT_EQ(shown.last(), c.message);
            EXPECT_EQ(var("KK"), c.before) << "nothing stored";
        }
    }
}

// The settings of a new project are accepted as the dialog shows them: its capitalisation, not
// yet set, shows as not set and stays so (the soil values ask for it), the rest is stored.
TEST_F(SettingsTest, TheSettingsOfANewProjectAreAcceptedAsShown) {
    // Creates and logs into a second project, whose KK is unset.
    createProject(QStringLiteral("Новый"));
    ASSERT_TRUE(var("KK").isEmpty());
    shown.clear();
    EXPECT_TRUE(settings([](TfrmProperty* d) {
        EXPECT_TRUE(d->edKK->text().isEmpty());
        click(d->bbOk);
    }));
    // No message appears at all: the unset KK is not refused.
    EXPECT_EQ(shown, QStringList{});
    EXPECT_EQ(var("KK"), QString());
    // PP is stored as 0 and the date format as its default.
    EXPECT_EQ(var("PP"), QStringLiteral("0"));
    EXPECT_EQ(var("XMLDateFmt"), QStringLiteral("ГГГГ-ММ-ДД"));
    // Set once, it is no longer left empty unsaid: shown, and refused when cleared to 0.
    SetProjectVar(QStringLiteral("KK"), QStringLiteral("0.05"));
    EXPECT_FALSE(settings([](TfrmProperty* d) {
        EXPECT_EQ(d->edKK->text(), QStringLiteral("0.05"));
        d->edKK->setText(QStringLiteral("0"));
        // Zero typed over a set KK is refused, and the stored 0.05 is kept.
        click(d->bbOk);
    }));
    EXPECT_EQ(var("KK"), QStringLiteral("0.05"));
}

TEST_F(SettingsTest, AreaBandsValueThePlotsByTheirArea) {
    // Bands in hectares: under 0.12 ha a fixed 1500, from 0.12 to 5 ha 300 per hectare.
    dm->ADOConnection.exec(QStringLiteral("INSERT INTO MejCosts (Ot, Do, Cost, PerGa) VALUES (0, 0.12, 1500, 0), (0.12, 5, 300, 1)"));
    answers = {ID_YES};
    EXPECT_TRUE(settings([](TfrmProperty* d) {
        chooseRule(d, Type6ByAreaBands);
        click(d->bbOk);
    }));
    // Areas below 1200 m2 cost 1500 roubles, the others 300 roubles per hectare.
    db::Statement st = dm->ADOConnection.prepare(QStringLiteral("SELECT Area, Cost, SCCost FROM Parcels WHERE CalcNo = 6"));
    int n = 0;
    while (st.step()) {
        const double area = st.real(0);
        // The ten type-6 plots have areas of 1005 to 1068 m2, all below 1200, so each expects
        // 1500. Each SCCost is then 1500 divided by the area, e.g. 1500 / 1005.
        const double expected = area < 1200 ? 1500 : area / 10000. * 300;
        EXPECT_DOUBLE_EQ(st.real(1), expected) << area;
        EXPECT_DOUBLE_EQ(st.real(2), expected / area);
        ++n;
    }
    EXPECT_EQ(n, 10);
}

TEST_F(SettingsTest, NothingChangesBeforeOk) {
    // The globals are kept to check that Cancel leaves them alone.
    const int minBefore = nMinFields, maxBefore = nMaxFields;
    EXPECT_FALSE(settings([](TfrmProperty* d) {
        d->udMinFields->setValue(9);
        // Raising the shortest to 9 lifts the longest's minimum and value to 10.
        EXPECT_EQ(d->udMaxFields->minimum(), 10);
        EXPECT_EQ(d->udMaxFields->value(), 10);
        d->udLenKS->setValue(2);
        // btBeginProp undoes the 2 typed into udLenKS.
        click(d->btBeginProp);
        EXPECT_EQ(d->udLenKS->value(), 4) << "the initial values go into the controls";
        click(d->bbCancel);
    }));
    EXPECT_EQ(nMinFields, minBefore);
    EXPECT_EQ(nMaxFields, maxBefore);
    EXPECT_EQ(var("nMinFields"), QString());
    EXPECT_TRUE(settings([](TfrmProperty* d) {
        d->udMinFields->setValue(9);
        d->udLenUPKS->setValue(2);
        d->edEnterCost6->setText(QStringLiteral("1000"));  // rule 0 needs its value
        click(d->bbOk);
    }));
    // After OK the globals follow the dialog: the shortest is 9, and the longest is 10, raised
    // with it.
    EXPECT_EQ(nMinFields, 9);
    EXPECT_EQ(nMaxFields, 10);
    EXPECT_EQ(var("nMinFields"), QStringLiteral("9"));
    // udLenUPKS is stored as LenSCCost.
    EXPECT_EQ(var("LenSCCost"), QStringLiteral("2"));
}

TEST_F(SettingsTest, OnlyTheAdministratorChangesSettings) {
    // The user's password is written first, so the login step below succeeds.
    WriteUserPassword(QStringLiteral("user"), QStringLiteral("u"));
    DialogScript s;
    s.then(loginStep(QStringLiteral("user"), QStringLiteral("u")));
    press("aUserChange");
    expectScriptDone(s);
    // The non-administrator's session disables the command.
    EXPECT_FALSE(action("aProperties")->isEnabled());
    shown.clear();
    kinds.clear();
    window->aPropertiesExecute();  // reached anyway: refused
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringLiteral("Действие доступно только администратору!!!"));
    EXPECT_EQ(kinds[0], MB_ERROR);
}

// The longest rotation typed below the shortest is not taken, also when the shortest is the
// one loaded unchanged.
TEST_F(SettingsTest, LongestRotationStaysAboveTheShortest) {
    // The globals are set directly, not through the dialog.
    nMinFields = 6;
    nMaxFields = 10;
    EXPECT_FALSE(settings([](TfrmProperty* d) { click(d->bbCancel); }));   // the dialog has shown 6 before
    EXPECT_TRUE(settings([](TfrmProperty* d) {
        // The longest's minimum is one above the shortest, 6.
        EXPECT_EQ(d->udMaxFields->minimum(), 7);
        d->udMaxFields->setFocus();
        d->udMaxFields->selectAll();
        // Typing 3 over the selected value tries a number below the minimum; the stored value must
        // still exceed 6.
        QTest::keyClicks(d->udMaxFields, QStringLiteral("3"));
        d->edEnterCost6->setText(QStringLiteral("1000"));  // rule 0 needs its value
        click(d->bbOk);
    }));
    // The shortest, loaded unchanged, is stored as 6.
    EXPECT_EQ(var("nMinFields"), QStringLiteral("6"));
    EXPECT_GT(var("nMaxFields").toInt(), 6);
    EXPECT_GT(nMaxFields, nMinFields);
}

// The filter tool: conditions built with bound values, checked against a real database, and
// the dialog composing its rows.
#include "GridTestSupport.h"
#include "grid/FilterDialog.h"
#include "platform/AppMessageBox.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace velm::grid;
using velm::db::Connection;

namespace {
// Soils in a real database: the conditions run there as a page's query would run them.
struct SoilTable {
    // An in-memory database, so each test that builds a SoilTable starts from the same six rows
    // and leaves nothing behind.
    Connection db{QStringLiteral(":memory:"), Connection::Mode::Memory};
    SoilTable() {
        db.exec(QStringLiteral("CREATE TABLE Soils (ID INTEGER PRIMARY KEY, Name TEXT, Area REAL, Arable INTEGER, VID1 INTEGER, "
                               "CalcNo INTEGER, Made TEXT)"));
        // The rows cover the edge cases. Rows 1 and 2 mix the case of the same Cyrillic word, row
        // 3 holds an apostrophe, and row 4 holds the LIKE metacharacters % and _. Row 5 is null
        // everywhere but ID and CalcNo, and rows 1 and 6 share Area 1000.5. CalcNo splits row 1
        // and 6 from the rest for the page-restriction test.
        const QVariantList rows[] = {
            {1, QStringLiteral("Чернозём типичный"), 1000.5, 1, 7, 1, QStringLiteral("2024-03-05 10:30:00")},
            {2, QStringLiteral("ЧЕРНОЗЁМ выщелоченный"), 2000.0, 0, 8, 2, QStringLiteral("2024-03-06 09:00:00")},
            {3, QStringLiteral("О'Брайен"), 10.0, 1, 7, 2, QStringLiteral("2024-03-05 23:59:00")},
            {4, QStringLiteral("Смесь 50%_проба"), 500.0, 0, QVariant(), 2, QVariant()},
            {5, QVariant(), QVariant(), QVariant(), QVariant(), 2, QVariant()},
            {6, QStringLiteral("Суглинок"), 1000.5, 1, 9, 1, QStringLiteral("2024-03-07 00:00:00")},
        };
        // Values bind by position to ?1..?7, so a null QVariant becomes an SQL NULL rather than
        // text.
        for (const QVariantList& r : rows)
            db.execList(QStringLiteral("INSERT INTO Soils VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"), r);
    }
    // IDs selected by a condition, optionally under a page's own restriction.
    QList<int> select(const FilterSql& c, const QString& pageWhere = QString()) {
        // EXPECT rather than ASSERT, so a refused condition still reports its error text and the
        // loop in the caller goes on to the next case.
        EXPECT_TRUE(c.ok) << c.error.toStdString();
        // AndFilter joins the page's restriction with the condition; with an empty pageWhere the
        // test below shows the condition alone still selects rows 2 and 6.
        velm::db::Statement st =
            db.prepare(QStringLiteral("SELECT ID FROM Soils WHERE ") + AndFilter(pageWhere, c.text) + QStringLiteral(" ORDER BY ID"));
        // Parameter names are stored without a colon, so the colon is added here to match
        // placeholders such as :flt1 in the generated text.
        for (auto it = c.params.begin(); it != c.params.end(); ++it)
            st.bind((QLatin1Char(':') + it.key()).toUtf8().constData(), it.value());
        QList<int> ids;
        while (st.step()) ids << int(st.int64(0));
        return ids;
    }
};

// chosenId defaults to -1; only the pick-list case passes a real identifier.
FilterInput input(const QString& field, FilterFieldClass cls, int op, const QString& value, int id = -1) {
    FilterInput in;
    in.fieldName = field;
    in.cls = cls;
    in.op = op;
    in.value = value;
    in.chosenId = id;
    return in;
}
}  // namespace

TEST(FilterConditions, SelectTheRowsTheOperatorsMean) {
    SoilTable t;
    using C = FilterFieldClass;
    struct Case { FilterInput in; QList<int> ids; };
    const Case cases[] = {
        {input("Name", C::Text, 0, "чернозём"), {1, 2}},              // mixed-case Cyrillic
        {input("Name", C::Text, 1, "ЧЕРНОЗЁМ"), {3, 4, 6}},
        {input("Name", C::Text, 0, "'Б"), {3}},                       // an apostrophe is just a letter
        {input("Name", C::Text, 0, "50%_"), {4}},                     // LIKE metacharacters are literal
        {input("Name", C::Text, 0, "%"), {4}},
        {input("Name", C::Text, 2, "черн"), {1, 2}},
        {input("Name", C::Text, 5, "ный"), {3, 4, 6}},
        {input("Name", C::Text, 6, "о'брайен"), {3}},
        {input("Name", C::Text, 6, ""), {5}},
        {input("Name", C::Text, 7, ""), {1, 2, 3, 4, 6}},
        {input("Name", C::Text, 0, ""), {5}},
        {input("Name", C::Text, 10, "т"), {3, 4, 6}},                 // before "Т", ignoring case
        {input("Area", C::Other, 0, "1000,5"), {1, 6}},               // decimal comma
        {input("Area", C::Other, 2, "1000.5"), {2}},
        {input("Area", C::Other, 0, ""), {5}},
        {input("Area", C::Other, 1, ""), {1, 2, 3, 4, 6}},
        {input("Arable", C::Boolean, 0, "да"), {1, 3, 6}},
        {input("Arable", C::Boolean, 0, "Нет"), {2, 4}},
        {input("Arable", C::Boolean, 1, "ДА"), {2, 4}},
        {input("VID1", C::PickList, 0, "Лес", 7), {1, 3}},            // the chosen entry's identifier, not its text
    };
    // Every case uses the prefix "p1", and a failure prints the generated SQL next to the input.
    for (const Case& c : cases) {
        const FilterSql sql = BuildFilterCondition(c.in, QStringLiteral("p1"));
        EXPECT_EQ(t.select(sql), c.ids) << c.in.fieldName.toStdString() << " op " << c.in.op << " '"
                                        << c.in.value.toStdString() << "': " << sql.text.toStdString();
        // Each condition opens with the quoted field name, or with a parenthesis around it when an
        // empty-equals test expands to IS NULL OR = ''.
        EXPECT_TRUE(sql.text.startsWith(QStringLiteral("\"")) || sql.text.startsWith(QStringLiteral("(\"")))
            << sql.text.toStdString();
    }
    // A date condition takes its value from date, not from the text value, which stays empty.
    FilterInput date = input("Made", C::Date, 0, "");
    date.date = QDate(2024, 3, 5);
    // Operator 0 matches the whole day: row 3 at 23:59 counts, row 2 on the next day does not.
    EXPECT_EQ(t.select(BuildFilterCondition(date, QStringLiteral("p1"))), (QList<int>{1, 3}));
    date.op = 3;   // on or after
    // On or after 5 March adds rows 2 and 6; rows 4 and 5 have a null Made and stay out.
    EXPECT_EQ(t.select(BuildFilterCondition(date, QStringLiteral("p1"))), (QList<int>{1, 2, 3, 6}));
}

TEST(FilterConditions, RefusesWhatIsNoNumberAndNamesOnlyQuotedFields) {
    // Text that does not parse as a number is refused with ok false and a message, instead of
    // reaching the statement.
    const FilterSql bad = BuildFilterCondition(input("Area", FilterFieldClass::Other, 2, "1; DROP TABLE Soils"), "p1");
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.error.isEmpty());
    const FilterSql odd = BuildFilterCondition(input("we\"ird", FilterFieldClass::Text, 6, "x"), "p1");
    // A double quote inside a field name is doubled within the quoted identifier.
    EXPECT_TRUE(odd.text.startsWith(QStringLiteral("\"we\"\"ird\"")));
}

TEST(FilterConditions, AnOrNeverEscapesThePageRestriction) {
    SoilTable t;
    FilterSql either;
    either.ok = true;
    // A hand-built OR condition: the name matches row 6 and the area above 1500 matches row 2.
    either.text = QStringLiteral("\"Name\" LIKE :a ESCAPE '\\' OR \"Area\" > :b");
    either.params = {{QStringLiteral("a"), QStringLiteral("%суглинок%")}, {QStringLiteral("b"), 1500.0}};
    // Under CalcNo = 2 only row 2 survives, because row 6 has CalcNo 1. This shows AndFilter keeps
    // the OR inside the page restriction.
    EXPECT_EQ(t.select(either, QStringLiteral("CalcNo = 2")), (QList<int>{2}));
    EXPECT_EQ(t.select(either), (QList<int>{2, 6}));
}

namespace {
struct FilterDialogFixture : ::testing::Test {
    std::unique_ptr<MemoryDataSet> ds = makePlots(3);
    std::unique_ptr<TTavDBGrid> grid = makeGrid();
    TfrmFilter dialog;
    std::vector<QString> shown;
    std::vector<int> kinds;
    // The hook in place before SetUp, restored in TearDown so later tests see it again.
    velm::MessageBoxHook previous;
    void SetUp() override {
        bindAll(*grid, *ds, 2);
        // Records each message's text and kind and answers ID_OK, so the tests can count and
        // inspect messages.
        previous = velm::SetMessageBoxHook([this](const QString& text, int kind) {
            shown.push_back(text);
            kinds.push_back(kind);
            return int(velm::ID_OK);
        });
        // Called after bindAll so the field list is built from the bound grid.
        dialog.SetGrid(grid.get());
    }
    void TearDown() override { velm::SetMessageBoxHook(previous); }
    void choose(TfrFilter* row, const QString& field, int op, const QString& value) {
        // MatchEndsWith because a label can carry a group caption in front of the field's own
        // caption, as the last test shows.
        row->cbFields->setCurrentIndex(row->cbFields->findText(field, Qt::MatchEndsWith));
        // The select handlers are called directly after each index change; the field is chosen
        // before the operator, and the value is set last.
        row->cbFieldsSelect();
        row->cbOp->setCurrentIndex(op);
        row->cbOpSelect();
        row->cbData->setEditText(value);
    }
};
}  // namespace

TEST_F(FilterDialogFixture, ComposesRowsWithAndOr) {
    TfrFilter* r0 = dialog.Rows[0];
    TfrFilter* r1 = dialog.Rows[1];
    choose(r0, QStringLiteral("Кадастровый номер"), 0, QStringLiteral("36"));
    r0->cbNext->setChecked(true);
    r0->cbNextClick();
    EXPECT_FALSE(r1->isHidden());
    // While a shown row has no field, the confirm button stays disabled.
    EXPECT_FALSE(dialog.BitBtn1->isEnabled());   // row 1 has no field yet
    choose(r1, QStringLiteral("Площадь"), 2, QStringLiteral("1000,5"));
    EXPECT_TRUE(dialog.BitBtn1->isEnabled());
    ASSERT_TRUE(dialog.FormCloseQuery());
    // Parameters are numbered flt1, flt2 in row order. Operator 0 on text wraps the value in % for
    // LIKE, and 1000,5 with a decimal comma becomes the double 1000.5.
    EXPECT_EQ(dialog.FilterText, QStringLiteral("\"CadastralNo\" LIKE :flt1 ESCAPE '\\' AND \"Area\" > :flt2"));
    EXPECT_EQ(dialog.FilterParams.value(QStringLiteral("flt1")).toString(), QStringLiteral("%36%"));
    EXPECT_DOUBLE_EQ(dialog.FilterParams.value(QStringLiteral("flt2")).toDouble(), 1000.5);

    // The And/Or choice belongs to row 0 and joins it to row 1.
    r0->rbOr->setChecked(true);
    ASSERT_TRUE(dialog.FormCloseQuery());
    EXPECT_TRUE(dialog.FilterText.contains(QStringLiteral(" OR ")));

    // A number that is no number keeps the dialog open and says why.
    r1->cbData->setEditText(QStringLiteral("много"));
    const QString before = dialog.FilterText;
    // A failed close returns false and leaves the previous FilterText untouched.
    EXPECT_FALSE(dialog.FormCloseQuery());
    EXPECT_EQ(dialog.FilterText, before);
    // Exactly one message: the two earlier successful closes showed none.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(kinds[0], velm::MB_ERROR);
}

TEST_F(FilterDialogFixture, EmptyEqualsAndRowChaining) {
    // Operator 6 with an empty value tests for missing values, null or empty string.
    choose(dialog.Rows[0], QStringLiteral("Почва"), 6, QString());
    ASSERT_TRUE(dialog.FormCloseQuery());
    EXPECT_EQ(dialog.FilterText, QStringLiteral("(\"Pochva\" IS NULL OR \"Pochva\" = '')"));

    // Checking Next on rows 0 to 3 reveals rows 1 to 4 in turn.
    for (int i = 0; i < 4; ++i) {
        dialog.Rows[size_t(i)]->cbNext->setChecked(true);
        dialog.Rows[size_t(i)]->cbNextClick();
    }
    EXPECT_FALSE(dialog.Rows[4]->isHidden());
    // Unchecking row 2 hides every later row and clears their Next boxes, so hidden rows cannot
    // stay chained.
    dialog.Rows[2]->cbNext->setChecked(false);
    dialog.Rows[2]->cbNextClick();
    for (int i = 3; i < 10; ++i) {
        EXPECT_TRUE(dialog.Rows[size_t(i)]->isHidden()) << i;
        EXPECT_FALSE(dialog.Rows[size_t(i)]->cbNext->isChecked()) << i;
    }
    // Row 9 is the last, so its Next box is hidden.
    EXPECT_TRUE(dialog.Rows[9]->cbNext->isHidden());   // ten rows at most
}

TEST_F(FilterDialogFixture, SameGridKeepsFieldsAnotherGridClearsThem) {
    choose(dialog.Rows[0], QStringLiteral("Площадь"), 0, QStringLiteral("1"));
    const int chosen = dialog.Rows[0]->cbFields->currentIndex();
    // Setting the same grid again keeps each row's chosen field.
    dialog.SetGrid(grid.get());
    EXPECT_EQ(dialog.Rows[0]->cbFields->currentIndex(), chosen);
    auto other = makeGrid();
    bindAll(*other, *ds, 2);
    // Another grid clears the choice even though it is bound to the same data.
    dialog.SetGrid(other.get());
    EXPECT_EQ(dialog.Rows[0]->cbFields->currentIndex(), -1);
}

TEST_F(FilterDialogFixture, LabelsCarryTheGroupCaption) {
    // The top-row cell of column 4 is merged across the following columns and captioned
    // "Почва||грунт". The labels of the columns under it begin with that caption, with the bar
    // pair shown as a space.
    grid->Header.MergeCells(4, 0, QPoint(2, 0));
    grid->GetHeaderCell(4, 0)->Caption = QStringLiteral("Почва||грунт");
    // Columns 1 to 3 get merged header cells too, yet their labels carry only their own caption.
    for (int c = 1; c <= 3; ++c) grid->Header.MergeCells(c, 1, QPoint(0, 1));
    dialog.SetGrid(grid.get());
    QStringList labels;
    for (int i = 0; i < dialog.Rows[0]->cbFields->count(); ++i) labels << dialog.Rows[0]->cbFields->itemText(i);
    EXPECT_EQ(labels, (QStringList{"№", "Кадастровый номер", "Площадь", "Почва грунт Код почвы", "Почва грунт Почва",
                                   "Почва грунт Почва (кратко)"}));
}

#include "DbFixture.h"
#include "platform/db/DisplayFormat.h"
#include "RoundedFigures.h"
#include <cmath>

using namespace velm::db;

TEST(DisplayFormat, NumbersBySections) {
    struct Case {
        double value;
        const char* format;
        const char* expected;
    } cases[] = {
        {1234.5, "0.00;-0.00;#", "1234.50"},
        {-2.5, "0.00;-0.00;#", "-2.50"},
        {0, "0.00;-0.00;#", ""},
        {0, "0.0000;-0.0000;-", "-"},
        {0.00004, "0.0000;-0.0000;#", "0.0000"},
        {1.5, "0.##", "1.5"},
        {2, "0.##", "2"},
        {0.125, "0.##", "0.12"},  // a half to the even neighbour
        {0.135, "0.##", "0.14"},
        {7, "#", "7"},
        {0, "#", ""},
        {-3, "0", "-3"},
        {-0.001, "0.00", "0.00"},
        {1234567.891, "#,##0.00", "1 234 567.89"},
        {5, "0.00 \"руб.\"", "5.00 руб."},
        {12.3456789, "0.00####;-0.00####;#", "12.345679"},
        // The figure's shortest text rounded or padded: never the digits of its binary value.
        {123456789012345.6, "0.0000", "123456789012345.6000"},
        {-123456789012345.6, "0.0000", "-123456789012345.6000"},
        {0.1, "0.####################", "0.1"},
        {2.675, "0.00", "2.68"},
        // A stored figure past the range of a value shows in its general form, short enough for a
        // cell (its digits in full were cut by the cell, the end of them reading as another figure),
        // one past every number as an empty cell: never "inf", "nan" or a figure of another size.
        {9999999999999998.0, "0", "9999999999999998"},
        {1e16, "0.00", "1e+16"},
        {1.02e304, "0.0000", "1.02e+304"},
        {-1.7e308, "0", "-1.7e+308"},
        {INFINITY, "0.00;-0.00;#", ""},
        {-INFINITY, "0.00", ""},
        {NAN, "0.00", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatNumber(c.value, c.format, '.', ' '), QString::fromUtf8(c.expected)) << c.value << " " << c.format;
    EXPECT_EQ(formatNumber(2.5, "0.00", ',', ' '), "2,50");
    // A page shows a stored figure as every way out writes it: its text rounded at the column's
    // decimals, halves to the even neighbour, whatever its size.
    for (const auto& f : roundedfigures::kRoundedFigures) {
        const QString format = QStringLiteral("0.") + QString(f.decimals, QLatin1Char('0'));
        EXPECT_EQ(formatNumber(f.value, format + ";-" + format + ";#", '.', ' '), QString::fromLatin1(f.written))
            << f.stored << " at " << f.decimals;
        // Without a format, a cell shows the figure as stored.
        EXPECT_EQ(GeneralFigureText(f.value, '.'), QString::fromLatin1(f.stored));
    }
    EXPECT_EQ(formatNumber(2030.0 / 2000, "0.00", '.', ' '), "1.02");
}

TEST(DisplayFormat, DateFormats) {
    EXPECT_EQ(dateFormatToQt("dd.mm.yyyy"), "dd.MM.yyyy");
    EXPECT_EQ(dateFormatToQt("yyyy-mm-dd hh:nn:ss"), "yyyy-MM-dd hh:mm:ss");
}

class FieldText : public DbFixture {};

TEST_F(FieldText, DisplayAndEditTexts) {
    conn.exec("CREATE TABLE Factors (ID INTEGER PRIMARY KEY, Numeric BOOLEAN, Started DATETIME, Price CURRENCY)");
    conn.exec("INSERT INTO Factors VALUES (1, 1, '2024-03-05', 12.34567)");
    DataSet ds(&conn, "adtFactors");
    ds.setTableName("Factors");
    ds.open();
    EXPECT_EQ(ds["Numeric"].dataType(), FieldType::Boolean);
    EXPECT_EQ(ds["Started"].dataType(), FieldType::DateTime);
    ds["Numeric"].setDisplayValues("Да;Нет");
    ds["Started"].setDisplayFormat("dd.mm.yyyy");
    ds["Price"].setDisplayFormat("0.0000;-0.0000;#");
    EXPECT_EQ(ds["Numeric"].displayText(), "Да");
    EXPECT_EQ(ds["Started"].displayText(), "05.03.2024");
    EXPECT_EQ(ds["Price"].displayText(), "12.3457");

    ds.edit();
    ds["Numeric"].setText("Нет");
    ds["Started"].setText("31.12.2025");
    ds["Price"].setValue(1.000049);
    ASSERT_TRUE(ds.post());
    EXPECT_EQ(scalar("SELECT Numeric FROM Factors").toInt(), 0);
    EXPECT_EQ(scalar("SELECT Started FROM Factors").toString(), "2025-12-31");
    EXPECT_EQ(scalar("SELECT Price FROM Factors").toDouble(), 1.0) << "currency keeps four decimals";
    EXPECT_EQ(ds["Numeric"].displayText(), "Нет");

    ds["Price"].onGetText = [](Field& f, QString& text, bool display) {
        if (display && f.asFloat() == 1.0) text = "один";
    };
    EXPECT_EQ(ds["Price"].displayText(), "один");
    EXPECT_EQ(ds["Price"].text(), "1");
}

// File names of exported workbooks: cleaning, fitting into a Linux file name, numbering.
#include "excel/export/ExportFileNames.h"
#include "excel/export/SheetModel.h"
#include <gtest/gtest.h>

using namespace velm::excel;

TEST(ExportFileNames, ForbiddenCharactersAreReplacedOrRemoved) {
    struct Case { QString in, replaced, removed; };
    // Replace turns each forbidden character into '_'; Remove drops it. Names with none are
    // unchanged, and an empty name stays empty.
    const Case cases[] = {
        {QStringLiteral("Реестр (район 1)"), QStringLiteral("Реестр (район 1)"), QStringLiteral("Реестр (район 1)")},
        {QStringLiteral("a/b:c"), QStringLiteral("a_b_c"), QStringLiteral("abc")},
        {QStringLiteral("x::y"), QStringLiteral("x__y"), QStringLiteral("xy")},
        {QStringLiteral("\\/:*?\"<>|"), QStringLiteral("_________"), QString()},
        {QString(), QString(), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplaceInvalidFileChars(c.in), c.replaced) << c.in.toStdString();
        EXPECT_EQ(RemoveInvalidFileChars(c.in), c.removed) << c.in.toStdString();
    }
}

TEST(ExportFileNames, NameCarriesThePartNumberAndFitsInto255Bytes) {
    EXPECT_EQ(ExportFileName(QStringLiteral("Реестр"), -1, QStringLiteral(".xlsx")), QStringLiteral("Реестр.xlsx"));
    EXPECT_EQ(ExportFileName(QStringLiteral("Реестр"), 2, QStringLiteral(".xls")), QStringLiteral("Реестр 2.xls"));
    // 200 Cyrillic letters are 400 bytes: the stem is cut, the number and extension stay.
    const QString longStem(200, QChar(0x0416));
    for (int part : {-1, 1, 12}) {
        const QString name = ExportFileName(longStem, part, QStringLiteral(".xls"));
        EXPECT_LE(name.toUtf8().size(), kMaxFileNameBytes);
        // Letters are two bytes each, so a cut to fit falls at most one byte short of the limit.
        EXPECT_GT(name.toUtf8().size(), kMaxFileNameBytes - 2) << "no more is cut than needed";
        EXPECT_TRUE(name.endsWith(part > 0 ? QStringLiteral(" %1.xls").arg(part) : QStringLiteral(".xls")));
    }
    // A character outside the basic plane (a surrogate pair) is never split.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString name = ExportFileName(QString(250, QLatin1Char('a')) + emoji + emoji, -1, QStringLiteral(".ods"));
    EXPECT_LE(name.toUtf8().size(), kMaxFileNameBytes);
    // With the extension removed, the name must not end on the first half of a pair.
    EXPECT_FALSE(QString(name).remove(QStringLiteral(".ods")).back().isHighSurrogate());
}

TEST(ExportFileNames, OnlyXlsIsCutIntoParts) {
    struct Case { int records; const char* ext; bool numbered; int parts; };
    // 64999 records fit one unnumbered .xls; 65000 is numbered though still one part; 65001 makes
    // two parts and 130001 three. .xlsx and .ods are never numbered or split; zero records gives
    // zero parts.
    const Case cases[] = {
        {0, ".xls", false, 0},       {64999, ".xls", false, 1}, {65000, ".xls", true, 1},
        {65001, ".xls", true, 2},    {130001, ".xls", true, 3}, {65001, ".xlsx", false, 1},
        {70000, ".ods", false, 1},
    };
    for (const Case& c : cases) {
        const QString ext = QString::fromLatin1(c.ext);
        EXPECT_EQ(IsNumberedExport(c.records, ext), c.numbered) << c.records << c.ext;
        EXPECT_EQ(ExportPartCount(c.records, ext), c.parts) << c.records << c.ext;
    }
}

TEST(SheetFormats, DisplayFormatsBecomeSheetFormats) {
    struct Case { const char* in; const char* out; };
    // The first optional decimal becomes required: "#,##0.##" becomes "#,##0.0#". Fixed, empty and
    // integer formats pass through unchanged.
    const Case cases[] = {{"#,##0.##", "#,##0.0#"}, {"0.###", "0.0##"}, {"0.00", "0.00"}, {"", ""}, {"#,##0", "#,##0"}};
    for (const Case& c : cases) EXPECT_EQ(SheetNumberFormat(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
    // Line breaks of either kind become single spaces.
    EXPECT_EQ(OneLineCaption(QStringLiteral("Цена\r\nна продукцию\nруб.")), QStringLiteral("Цена на продукцию руб."));
}

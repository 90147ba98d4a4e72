/*
 * Checks that the SQL text helpers write numbers with a point even under a Russian comma locale,
 * double single quotes, and put a backslash before %, _ and a backslash for LIKE.
 */
#include "platform/SqlText.h"
#include <QLocale>
#include <gtest/gtest.h>
#include <clocale>

using namespace velm;

TEST(SqlText, NumbersUseAPointUnderACommaLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    std::setlocale(LC_NUMERIC, "ru_RU.UTF-8");
    EXPECT_EQ(SqlFloat(1234.5), "1234.500000");
    EXPECT_EQ(SqlFloat(-0.25), "-0.250000");
    EXPECT_EQ(SqlGeneral(0.1), "0.1");
    EXPECT_EQ(SqlGeneral(250), "250");
    // Both locales are set back so that later tests run under the C locale again.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(saved);
}

TEST(SqlText, QuotingAndLikeEscapes) {
    EXPECT_EQ(QuoteSqlText("О'Нил"), "О''Нил");
    EXPECT_EQ(QuoteSqlText("''"), "''''");
    EXPECT_EQ(EscapeLike("50%_a\\"), "50\\%\\_a\\\\");
}

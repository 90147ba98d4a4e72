// The theme icons' kept pixmaps: drawn as the theme draws them, read back on the next start
// instead of the theme's files, and thrown away when unreadable or when the themes change.
#include "TempDir.h"
#include "core/shell/ThemeIcons.h"
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QPixmapCache>
#include <functional>
#include <gtest/gtest.h>

using namespace velm;

namespace {

class ThemeIcons : public ::testing::Test {
protected:
    void SetUp() override {
        SetUpIconTheme();
        if (QIcon::fromTheme(QStringLiteral("document-open")).isNull()) GTEST_SKIP() << "no icon theme installed";
        SetThemeIconCacheFolder(folder.file(QStringLiteral("icons")));
        QPixmapCache::clear();
    }
    void TearDown() override {
        SetThemeIconCacheFolder(QString());
        QPixmapCache::clear();
    }

    // As a later start-up finds them: nothing drawn yet in this process.
    static void restart() {
        const QString kept = ThemeIconCacheFolder();
        SetThemeIconCacheFolder(kept + QStringLiteral("-elsewhere"));
        ThemeIcon("document-open").isNull();  // the other folder opened: the next icon opens the kept one again
        SetThemeIconCacheFolder(kept);
        QPixmapCache::clear();
    }

    QString keptFile(const char* name, int size) const {
        return folder.file(QStringLiteral("icons/%1@%2x%2.pixels").arg(QLatin1String(name)).arg(size));
    }

    // A kept file of one colour, as the program writes them.
    static void writeKept(const QString& path, int width, int height, QRgb colour) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const qint32 head[3] = {0x31434956, width, height};
        f.write(reinterpret_cast<const char*>(head), sizeof head);
        for (int i = 0; i < width * height; ++i) f.write(reinterpret_cast<const char*>(&colour), 4);
    }

    TestDir folder;
};

QImage imageOf(const QIcon& icon, int size, QIcon::Mode mode) {
    return icon.pixmap(QSize(size, size), 1.0, mode, QIcon::Off).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

TEST_F(ThemeIcons, DrawTheThemesPixmapsFirstAndFromTheKeptFilesAfter) {
    const char* names[] = {"document-open", "help-about", "applications-science"};
    const int sizes[] = {16, 32, 160};
    const QIcon::Mode modes[] = {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected};
    for (int round = 0; round < 2; ++round) {
        for (const char* name : names)
            for (int size : sizes)
                for (QIcon::Mode mode : modes) {
                    const QImage theirs = imageOf(QIcon::fromTheme(QLatin1String(name)), size, mode);
                    ASSERT_FALSE(theirs.isNull()) << name;
                    EXPECT_EQ(imageOf(ThemeIcon(name), size, mode), theirs) << name << " " << size << " mode " << mode << " round " << round;
                    if (round == 0) EXPECT_TRUE(QFile::exists(keptFile(name, size))) << name << " " << size;
                }
        restart();
    }
    EXPECT_FALSE(ThemeIcon("document-open").isNull());
    EXPECT_TRUE(ThemeIcon("no-such-icon-anywhere").isNull());
    EXPECT_TRUE(ThemeIcon("no-such-icon-anywhere").pixmap(16).isNull());
    EXPECT_EQ(ThemeIcon("document-open").name(), QStringLiteral("document-open"));
}

TEST_F(ThemeIcons, TheNextStartDrawsTheKeptPixmap) {
    ASSERT_FALSE(ThemeIcon("document-open").pixmap(32).isNull());
    // What the next start-up draws is what was kept, not the theme's file read again.
    writeKept(keptFile("document-open", 32), 32, 32, 0xffff0000);
    restart();
    const QImage drawn = imageOf(ThemeIcon("document-open"), 32, QIcon::Normal);
    ASSERT_EQ(drawn.size(), QSize(32, 32));
    EXPECT_EQ(drawn.pixel(5, 20), 0xffff0000);
}

TEST_F(ThemeIcons, UnreadableKeptFilesOrChangedThemesGiveTheThemesPixmaps) {
    const QImage theirs = imageOf(QIcon::fromTheme(QStringLiteral("document-open")), 32, QIcon::Normal);
    struct Case {
        const char* what;
        std::function<void(const QString& file, const QString& stamp)> spoil;
    };
    const Case cases[] = {
        {"cut short", [](const QString& file, const QString&) { QFile(file).resize(100); }},
        {"wider than its bytes", [](const QString& file, const QString&) { writeKept(file, 64, 32, 0xffff0000); QFile(file).resize(12 + 32 * 32 * 4); }},
        {"not a kept file", [](const QString& file, const QString&) {
             QFile f(file);
             f.open(QIODevice::WriteOnly);
             f.write(QByteArray(12 + 32 * 32 * 4, 'x'));
         }},
        {"too large", [](const QString& file, const QString&) { writeKept(file, 5000, 1, 0xffff0000); }},
        // A theme updated since: every kept pixmap is thrown away.
        {"themes changed", [](const QString& file, const QString& stamp) {
             writeKept(file, 32, 32, 0xffff0000);
             QFile f(stamp);
             f.open(QIODevice::WriteOnly);
             f.write("Qt 0\nanother theme\n");
         }},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(ThemeIcon("document-open").pixmap(32).isNull());
        c.spoil(keptFile("document-open", 32), folder.file(QStringLiteral("icons/stamp")));
        restart();
        EXPECT_EQ(imageOf(ThemeIcon("document-open"), 32, QIcon::Normal), theirs) << c.what;
        QPixmapCache::clear();
    }
}

// Whether the theme has an icon is asked long before the icon is drawn (a button's size, a
// collapsed group's picture): the theme's answer is kept for the next start, and thrown away with
// the kept pixmaps when the themes change.
TEST_F(ThemeIcons, TheThemesAnswerWhetherAnIconIsThereIsKeptUntilTheThemesChange) {
    const QString present = folder.file(QStringLiteral("icons/present"));
    const QString stamp = folder.file(QStringLiteral("icons/stamp"));
    EXPECT_FALSE(ThemeIcon("document-open").isNull());
    EXPECT_TRUE(ThemeIcon("no-such-icon-anywhere").isNull());
    restart();
    EXPECT_FALSE(ThemeIcon("document-open").isNull()) << "known without drawing it";
    EXPECT_TRUE(ThemeIcon("no-such-icon-anywhere").isNull()) << "a missing icon is never taken as found";
    // The kept answer is what the next start goes by, without the theme ...
    QFile list(present);
    ASSERT_TRUE(list.open(QIODevice::Append));
    list.write("no-such-icon-anywhere\n");
    list.close();
    restart();
    EXPECT_FALSE(ThemeIcon("no-such-icon-anywhere").isNull());
    // ... until the themes change: then the theme is asked again.
    QFile f(stamp);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Qt 0\nanother theme\n");
    f.close();
    restart();
    EXPECT_TRUE(ThemeIcon("no-such-icon-anywhere").isNull());
    EXPECT_FALSE(ThemeIcon("document-open").isNull());
}

// A menu measures its icons from the kept pixmaps, with the theme's answer.
TEST_F(ThemeIcons, KeptIconsMeasureAsTheThemesOwn) {
    const char* names[] = {"document-open", "help-about", "applications-science"};
    const int sizes[] = {16, 22, 32, 160};
    for (int round = 0; round < 2; ++round) {
        for (const char* name : names)
            for (int size : sizes) {
                const QSize asked(size, size);
                EXPECT_EQ(ThemeIcon(name).actualSize(asked), QIcon::fromTheme(QLatin1String(name)).actualSize(asked))
                    << name << " " << size << " round " << round;
                ThemeIcon(name).pixmap(asked);  // kept for the next round
            }
        restart();
    }
}

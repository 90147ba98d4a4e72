#include "ThemeIcons.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOption>
#include <cstring>
#include <sys/stat.h>

namespace velm {

namespace {

QString& cacheFolderOverride() {
    static QString folder;
    return folder;
}

// The installed themes as far as the theme lookup sees them: each theme folder's, index file's
// and icon cache's modification time and size. A package update rewrites the index file.
QByteArray themesStamp() {
    QStringList themes{QIcon::themeName(), QIcon::fallbackThemeName(), QStringLiteral("hicolor")};
    themes.removeDuplicates();
    QByteArray stamp = QByteArray("Qt ") + qVersion() + '\n' + themes.join(QLatin1Char(',')).toUtf8() + '\n';
    for (const QString& path : QIcon::themeSearchPaths())
        for (const QString& theme : themes) {
            const QString folder = path + QLatin1Char('/') + theme;
            for (const QString& file : {folder, folder + QStringLiteral("/index.theme"), folder + QStringLiteral("/icon-theme.cache")}) {
                struct stat st{};
                if (::stat(QFile::encodeName(file).constData(), &st) != 0) continue;
                stamp += QFile::encodeName(file) + ' ' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
                         QByteArray::number(qint64(st.st_mtim.tv_nsec)) + ' ' + QByteArray::number(qint64(st.st_size)) + '\n';
            }
        }
    return stamp;
}

// The kept pixmaps: "<icon>@<width>x<height>.pixels" in one folder (a mark, the width and height,
// then the premultiplied ARGB pixels, row by row: read without the image format plugins, whose
// loading would cost more than the pixels), beside a file "stamp" with the themes' stamp they
// were rendered under; a different stamp empties the folder.
class KeptPixmaps {
public:
    static KeptPixmaps& instance() {
        static KeptPixmaps kept;
        kept.open();
        return kept;
    }

    bool has(const QString& icon) const { return names_.contains(icon); }
    bool has(const QString& icon, const QSize& size) const { return files_.contains(fileName(icon, size)); }

    // Whether the theme is known to have the icon, kept or not: a button asks whether its icon is
    // null long before the icon is drawn, and the theme's lookup costs more than the drawing.
    bool known(const QString& icon) const { return names_.contains(icon) || present_.contains(icon); }

    void notePresent(const QString& icon) {
        if (folder_.isEmpty() || !keepable(icon) || present_.contains(icon)) return;
        present_.insert(icon);
        QStringList names(present_.begin(), present_.end());
        names.sort();
        QSaveFile file(folder_ + QLatin1Char('/') + kPresent);
        const QByteArray bytes = names.join(QLatin1Char('\n')).toUtf8() + '\n';
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) file.commit();
    }

    QPixmap find(const QString& icon, const QSize& size) const {
        if (!names_.contains(icon)) return {};
        QFile file(folder_ + QLatin1Char('/') + fileName(icon, size));
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QByteArray bytes = file.readAll();
        qint32 head[3] = {};
        if (bytes.size() < qsizetype(sizeof head)) return {};
        std::memcpy(head, bytes.constData(), sizeof head);
        const qint32 width = head[1], height = head[2];
        if (head[0] != kMagic || width <= 0 || height <= 0 || width > kLargest || height > kLargest ||
            bytes.size() != qsizetype(sizeof head) + qsizetype(width) * height * 4)
            return {};
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), bytes.constData() + sizeof head + qsizetype(y) * width * 4, std::size_t(width) * 4);
        return QPixmap::fromImage(std::move(image));
    }

    void keep(const QString& icon, const QSize& size, const QPixmap& pixmap) {
        if (folder_.isEmpty() || pixmap.isNull() || !keepable(icon) || pixmap.width() > kLargest || pixmap.height() > kLargest)
            return;
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const qint32 head[3] = {kMagic, image.width(), image.height()};
        QByteArray bytes(reinterpret_cast<const char*>(head), sizeof head);
        for (int y = 0; y < image.height(); ++y)
            bytes.append(reinterpret_cast<const char*>(image.constScanLine(y)), qsizetype(image.width()) * 4);
        QSaveFile file(folder_ + QLatin1Char('/') + fileName(icon, size));
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) {
            names_.insert(icon);
            files_.insert(fileName(icon, size));
        }
    }

private:
    void open() {
        const QString folder = ThemeIconCacheFolder();
        if (opened_ && folder == wanted_) return;
        opened_ = true;
        wanted_ = folder;
        folder_.clear();
        names_.clear();
        files_.clear();
        present_.clear();
        if (folder.isEmpty() || !QDir().mkpath(folder)) return;
        QDir dir(folder);
        const QByteArray stamp = themesStamp();
        QFile stampFile(dir.filePath(QStringLiteral("stamp")));
        const bool current = stampFile.open(QIODevice::ReadOnly) && stampFile.readAll() == stamp;
        stampFile.close();
        QStringList kept = dir.entryList(QDir::Files);
        kept.removeIf([](const QString& f) { return !f.endsWith(kSuffix); });
        if (current) {
            for (const QString& f : kept) {
                names_.insert(f.left(f.lastIndexOf(QLatin1Char('@'))));
                files_.insert(f);
            }
            QFile present(dir.filePath(kPresent));
            if (present.open(QIODevice::ReadOnly))
                for (const QByteArray& line : present.readAll().split('\n'))
                    if (const QString name = QString::fromUtf8(line); keepable(name)) present_.insert(name);
        } else {
            for (const QString& f : kept) dir.remove(f);
            dir.remove(kPresent);
            QSaveFile file(dir.filePath(QStringLiteral("stamp")));
            if (!file.open(QIODevice::WriteOnly) || file.write(stamp) != stamp.size() || !file.commit()) return;
        }
        folder_ = folder;
    }

    // Only plain icon names become file names.
    static bool keepable(const QString& icon) {
        if (icon.isEmpty() || icon.startsWith(QLatin1Char('.'))) return false;
        for (const QChar c : icon)
            if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('_') && c != QLatin1Char('.'))
                return false;
        return true;
    }

    static QString fileName(const QString& icon, const QSize& size) {
        return QStringLiteral("%1@%2x%3").arg(icon).arg(size.width()).arg(size.height()) + kSuffix;
    }

    static constexpr qint32 kMagic = 0x31434956;  // "VIC1"
    static constexpr qint32 kLargest = 1024;
    static inline const QLatin1String kSuffix{".pixels"};
    // The names of the icons the theme was found to have, one a line.
    static inline const QString kPresent{QStringLiteral("present")};

    bool opened_ = false;
    QString wanted_;
    QString folder_;  // empty: nothing kept (no folder)
    QSet<QString> names_;
    QSet<QString> files_;  // the kept files' names
    QSet<QString> present_;
};

// The pixmap of another mode made from the normal one, as the theme's own engines make it.
QPixmap styled(QIcon::Mode mode, const QPixmap& normal) {
    if (mode == QIcon::Normal || !qobject_cast<QApplication*>(QCoreApplication::instance())) return normal;
    QStyleOption option(0);
    option.palette = QGuiApplication::palette();
    return QApplication::style()->generatedIconPixmap(mode, normal, &option);
}

// Looks its icon up in the theme only when a pixmap not kept yet is needed.
class ThemeIconEngine : public QIconEngine {
public:
    explicit ThemeIconEngine(QString name) : name_(std::move(name)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // As the theme's own engine paints: the pixmap for the device's pixels, into the rectangle.
        const QSize pixels = rect.size() * painter->device()->devicePixelRatio();
        painter->drawPixmap(rect, pixmap(pixels, mode, state));
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // A menu measures its icons before it paints them. The theme's pixmap is as large as the
        // theme's actual size, which for a pixmap filling the size asked for is that size: a
        // pixmap kept at that size answers without the theme (and is read for the paint to come).
        if (state == QIcon::Off && KeptPixmaps::instance().has(name_, size) && pixmap(size, QIcon::Normal, state).size() == size)
            return size;
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (state != QIcon::Off) return icon().pixmap(size, 1.0, mode, state);
        const QString key = QStringLiteral("velm-theme-icon:%1@%2x%3").arg(name_).arg(size.width()).arg(size.height());
        QPixmap normal;
        if (!QPixmapCache::find(key, &normal)) {
            KeptPixmaps& kept = KeptPixmaps::instance();
            normal = kept.find(name_, size);
            if (normal.isNull()) {
                normal = icon().pixmap(size, 1.0, QIcon::Normal, QIcon::Off);
                kept.keep(name_, size, normal);
            }
            QPixmapCache::insert(key, normal);
        }
        return normal.isNull() ? normal : styled(mode, normal);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        if (scale == 1.0) return pixmap(size, mode, state);
        return icon().pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    QString key() const override { return QStringLiteral("VelmThemeIcon"); }
    QIconEngine* clone() const override { return new ThemeIconEngine(name_); }
    QString iconName() override { return name_; }
    bool isNull() override {
        KeptPixmaps& kept = KeptPixmaps::instance();
        if (kept.known(name_)) return false;
        if (icon().isNull()) return true;
        kept.notePresent(name_);
        return false;
    }

private:
    const QIcon& icon() {
        if (!resolved_) {
            resolved_ = true;
            icon_ = QIcon::fromTheme(name_);
        }
        return icon_;
    }

    QString name_;
    bool resolved_ = false;
    QIcon icon_;
};

}  // namespace

void SetUpIconTheme() {
    QStringList paths = QIcon::themeSearchPaths();
    if (!paths.contains(QStringLiteral("/usr/share/icons"))) paths << QStringLiteral("/usr/share/icons");
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(QStringLiteral("breeze"));
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
}

QIcon ThemeIcon(const char* name) { return QIcon(new ThemeIconEngine(QLatin1String(name))); }

void SetThemeIconCacheFolder(const QString& folder) { cacheFolderOverride() = folder; }

QString ThemeIconCacheFolder() {
    if (!cacheFolderOverride().isEmpty()) return cacheFolderOverride();
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/icons");
}

}  // namespace velm

#include "CleanClose.h"
#include "platform/AppSettings.h"
#include "platform/FileStamp.h"
#include "platform/db/DatabaseFileSwap.h"
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>

namespace velm {

namespace {
const QString kSettingName = QStringLiteral("CleanlyClosedProjects");
constexpr int kProjectsKept = 20;
const QChar kSeparator = QLatin1Char('\t');

QString keyOf(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

// One noted project: "path<TAB>stamp<TAB>opens trusted since the full check<TAB>the full check's
// time in seconds since the epoch<TAB>tables". The stamp is empty until the first clean close; an
// entry without a full check's time (written before the count was kept) calls for a full check.
// "tables" says the open before the clean close found every table and column of the program's
// (or trusted an entry that said so): an entry written before the open looked at them calls for a
// full check, and so for that look, once. A sixth field, "session", names the file and its log
// while a session of the program has it open (see NoteOwnSession); empty otherwise.
const QString kTablesLooked = QStringLiteral("tables");

struct Entry {
    QString key;
    QString stamp;
    int trustedOpens = 0;
    qint64 fullCheckSecs = -1;
    bool tablesLooked = false;
    QString session;

    static Entry parse(const QString& line) {
        Entry e;
        e.key = line.section(kSeparator, 0, 0);
        e.stamp = line.section(kSeparator, 1, 1);
        bool ok = false;
        e.trustedOpens = line.section(kSeparator, 2, 2).toInt();
        const qint64 secs = line.section(kSeparator, 3, 3).toLongLong(&ok);
        e.fullCheckSecs = ok ? secs : -1;
        e.tablesLooked = line.section(kSeparator, 4, 4) == kTablesLooked;
        e.session = line.section(kSeparator, 5, 5);
        return e;
    }
    QString line() const {
        QStringList fields{key, stamp, QString::number(trustedOpens), QString::number(fullCheckSecs),
                           tablesLooked ? kTablesLooked : QString()};
        if (!session.isEmpty()) fields << session;
        return fields.join(kSeparator);
    }
};

// The entries, the most recent first.
QStringList entries() { return AppSettings::UserValue(kSettingName).toStringList(); }

Entry entryOf(const QStringList& list, const QString& key) {
    for (const QString& line : list)
        if (line.section(kSeparator, 0, 0) == key) return Entry::parse(line);
    return Entry{key};
}

// Puts the entry first in place of its earlier one.
void store(const Entry& e) {
    QStringList list = entries();
    list.removeIf([&](const QString& line) { return line.section(kSeparator, 0, 0) == e.key; });
    list.prepend(e.line());
    while (list.size() > kProjectsKept) list.removeLast();
    AppSettings::SetUserValue(kSettingName, list);
}
}  // namespace

void NoteCleanClose(const QString& path, bool trustedOpen, bool changedByOthers) {
    Entry e = entryOf(entries(), keyOf(path));
    if (trustedOpen) ++e.trustedOpens;
    // Noted only after an open that went whole, which looked at the tables or trusted a file an
    // entry saying so vouched for; what others changed meanwhile nobody looked at.
    e.tablesLooked = !changedByOthers;
    // A file another program still has open, or changed while the program had it open, has no
    // stamp: it matches nothing.
    e.stamp = changedByOthers || db::HasLiveJournal(path) ? QString() : FileStamp(path);
    // The session ended cleanly: the stamp, or its absence, says the rest.
    e.session.clear();
    store(e);
}

void ForgetCleanClose(const QString& path) {
    Entry e = entryOf(entries(), keyOf(path));
    if (e.stamp.isEmpty() && !e.tablesLooked && e.session.isEmpty()) return;
    e.stamp.clear();
    e.tablesLooked = false;
    e.session.clear();
    store(e);
}

namespace {
// A file by its identity: its device, its number and, where the file system keeps it, the time it
// was made (a number freed by a removed file is soon given to the next one made).
QString identityOf(const QString& path) {
    struct statx st {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &st) != 0)
        return {};
    QString id = QStringLiteral("%1.%2:%3").arg(st.stx_dev_major).arg(st.stx_dev_minor).arg(qulonglong(st.stx_ino));
    if (st.stx_mask & STATX_BTIME)
        id += QStringLiteral(":%1.%2").arg(qlonglong(st.stx_btime.tv_sec)).arg(st.stx_btime.tv_nsec);
    return id;
}

// The file and the log beside it, each by its identity: the session's note holds for those files
// only, not for a copy, a file put in the place of either, or a log made anew.
QString sessionFiles(const QString& path) {
    const QString file = identityOf(path);
    const QString log = identityOf(path + QStringLiteral("-wal"));
    if (file.isEmpty() || log.isEmpty()) return {};
    return file + QLatin1Char('/') + log;
}
}  // namespace

void NoteOwnSession(const QString& path) {
    Entry e = entryOf(entries(), keyOf(path));
    const QString files = sessionFiles(path);
    if (files.isEmpty() || files == e.session) return;
    e.session = files;
    store(e);
}

void ForgetOwnSession(const QString& path) {
    Entry e = entryOf(entries(), keyOf(path));
    if (e.session.isEmpty()) return;
    e.session.clear();
    store(e);
}

bool ChangedOnlyByOwnSession(const QString& path) {
    const QString files = sessionFiles(path);
    return !files.isEmpty() && entryOf(entries(), keyOf(path)).session == files;
}

namespace {
// The noted entry of a file whose stamp is the one noted at its last clean close; none when the
// file changed since, has a live journal or was never closed cleanly.
std::optional<Entry> entryIfUnchanged(const QString& path) {
    if (db::HasLiveJournal(path)) return std::nullopt;
    const QString stamp = FileStamp(path);
    if (stamp.isEmpty()) return std::nullopt;
    Entry e = entryOf(entries(), keyOf(path));
    if (e.stamp != stamp) return std::nullopt;
    return e;
}
}  // namespace

bool UnchangedSinceCleanClose(const QString& path) { return entryIfUnchanged(path).has_value(); }

bool TablesWholeSinceCleanClose(const QString& path) {
    const std::optional<Entry> e = entryIfUnchanged(path);
    return e && e->tablesLooked;
}

bool OpenWithoutFullCheck(const QString& path, const QDateTime& now) {
    const std::optional<Entry> e = entryIfUnchanged(path);
    if (!e || !e->tablesLooked || e->fullCheckSecs < 0 || e->trustedOpens + 1 >= kFullCheckEveryOpens) return false;
    return now.toSecsSinceEpoch() - e->fullCheckSecs < qint64(kFullCheckMaxAgeDays) * 24 * 3600;
}

void NoteOpenCheck(const QString& path, bool wholeFileRead, const QDateTime& when) {
    Entry e = entryOf(entries(), keyOf(path));
    if (wholeFileRead) {
        e.trustedOpens = 0;
        e.fullCheckSecs = when.toSecsSinceEpoch();
    } else {
        ++e.trustedOpens;
    }
    store(e);
}

}  // namespace velm

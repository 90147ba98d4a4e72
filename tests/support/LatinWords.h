#pragma once
#include <QRegularExpression>
#include <QStringList>

// The words in Latin letters of a message the user is shown, leaving out the file it names and the
// names of formats and of their parts: a message in Russian has none.
inline QStringList LatinWordsOf(QString message, const QString& fileName) {
    message.remove(fileName);
    static const QRegularExpression word(QStringLiteral("[A-Za-z]+"));
    static const QStringList formats = {QStringLiteral("XML"), QStringLiteral("DOCTYPE"), QStringLiteral("Excel"),
                                        QStringLiteral("zip")};
    QStringList words;
    for (auto it = word.globalMatch(message); it.hasNext();) {
        const QString w = it.next().captured();
        if (!formats.contains(w)) words << w;
    }
    return words;
}

#pragma once
// Whether two files hold the same bytes (read a megabyte at a time).

#include <QFile>
#include <QString>

namespace velm::bench {

inline bool SameBytes(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd())
        if (fa.read(1 << 20) != fb.read(1 << 20))
            return false;
    return fb.atEnd();
}

}  // namespace velm::bench

/*
 * Turns errno values into Russian reasons for the user and builds the message of a failed write;
 * several numbers share one reason, and an unlisted one is shown with its number.
 */
#include "FileErrorText.h"
#include <QDir>
#include <cerrno>

namespace velm {

QString SystemErrorReason(int error) {
    switch (error) {
    case ENOSPC: return QStringLiteral("недостаточно места на диске");
    case EDQUOT: return QStringLiteral("недостаточно места на диске: исчерпана квота пользователя");
    case EFBIG: return QStringLiteral("файл больше, чем допускает файловая система");
    case EACCES:
    // EPERM and EACCES both mean a refusal of rights, so the user is told the same reason for
    // either.
    case EPERM: return QStringLiteral("нет прав доступа к файлу или папке");
    case EROFS: return QStringLiteral("диск доступен только для чтения");
    case EIO: return QStringLiteral("ошибка ввода-вывода диска");
    case ENOENT: return QStringLiteral("файл или папка не найдены");
    case ENOTDIR: return QStringLiteral("часть пути не является папкой");
    case EISDIR: return QStringLiteral("по этому пути находится папка");
    case ENAMETOOLONG: return QStringLiteral("слишком длинное имя файла");
    case EEXIST: return QStringLiteral("файл уже существует");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("файл занят другой программой");
    case EMFILE:
    case ENFILE: return QStringLiteral("открыто слишком много файлов");
    case ENOMEM: return QStringLiteral("не хватило памяти");
    case EXDEV: return QStringLiteral("файл нельзя перенести на другой диск");
    // A descriptor the program no longer has, an address it never gave: the system says the
    // program misused its own call. Its own fault, said so, never as the disk's.
    case EBADF:
    case EFAULT: return QStringLiteral("внутренняя ошибка программы при работе с файлом");
    // 0 names no error, so the reason is told as unknown rather than as a system error numbered 0.
    case 0: return QStringLiteral("причина неизвестна");
    // Any other number is shown bare: 110 gives "системная ошибка 110".
    default: return QStringLiteral("системная ошибка %1").arg(error);
    }
}

QString FileWriteFailure(const QString& file, const QString& reason) {
    // The path is shown with the platform's native separators, and the reason follows the colon.
    return QStringLiteral("Не удалось записать файл \"%1\": %2.").arg(QDir::toNativeSeparators(file), reason);
}

}  // namespace velm

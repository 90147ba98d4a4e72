#include "GuardedApplication.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSetErrors.h"
#include "platform/db/DbErrorText.h"

namespace velm {

bool TGuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const db::SilentAbort&) {
        // the user has been told already
    } catch (const std::exception& e) {
        AppMessageBox(db::UserErrorText(e), MB_ERROR);
    } catch (...) {
        AppMessageBox(QStringLiteral("Внутренняя ошибка программы: действие не выполнено."), MB_ERROR);
    }
    return false;
}

}  // namespace velm

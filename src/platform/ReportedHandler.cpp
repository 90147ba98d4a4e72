/*
 * Runs the handler inside a try block and turns each failure into an error box, or into silence
 * for SilentAbort. The result is true only when the handler returns normally.
 */
#include "ReportedHandler.h"
#include "AppMessageBox.h"
#include "db/DataSetErrors.h"
#include "db/DbErrorText.h"

namespace velm {

bool RunReported(const std::function<void()>& handler) {
    try {
        handler();
        return true;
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

/*
 * Runs a change only for the administrator: with no connection it returns false without a message,
 * and a user who is not the administrator sees `refusal`. Exceptions thrown by the change are
 * turned into error boxes, so none of them leaves the function.
 */
#include "PageChanges.h"
#include "platform/db/DbErrorText.h"
#include "core/DataMode.h"
#include "core/shell/formLogin.h"
#include "model3/engine/ModelRecords.h"
#include "platform/AppMessageBox.h"

namespace velm::model3 {

bool RunAdminChange(const QString& refusal, const QString& fallback, const std::function<void()>& change) {
    if (!dm || !dm->Connected()) return false;
    if (!IsAdmin) {
        AppMessageBox(refusal, MB_ERROR);
        return false;
    }
    try {
        change();
        return true;
    } catch (const ModelError& e) {
        AppMessageBox(e.message(), MB_ERROR);
    } catch (const std::exception& e) {
        const QString text = db::UserErrorText(e);
        AppMessageBox(text.isEmpty() ? fallback : text, MB_ERROR);
    }
    return false;
}

}  // namespace velm::model3

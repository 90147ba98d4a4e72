/*
 * Keeps one question for the whole process in a function-local static and builds the conflict's
 * text. AskEditConflict hands the conflict to whichever question was set last, or throws DbError
 * with that text when none is set.
 */
#include "EditConflict.h"
#include "DbError.h"
#include <utility>

namespace velm::db {

namespace {
EditConflictQuestion& questionRef() {
    static EditConflictQuestion question;
    return question;
}
}  // namespace

QString EditConflictText(const EditConflict& conflict) {
    QString text = QStringLiteral("Запись изменена другим пользователем после начала правки.");
    // An empty value reads as "(пусто)" so the user sees that a side holds nothing.
    const auto shown = [](const QString& v) { return v.isEmpty() ? QStringLiteral("(пусто)") : v; };
    for (const EditConflict::Value& v : conflict.values)
        text += QStringLiteral("\n«%1»: другой пользователь сохранил %2, %3 %4")
                    .arg(v.field, shown(v.theirs),
                         conflict.deleting ? QStringLiteral("было") : QStringLiteral("ваше значение"), shown(v.mine));
    return text;
}

EditConflictQuestion SetEditConflictQuestion(EditConflictQuestion question) {
    // std::exchange stores the new question and returns the old one, so a caller can put it back
    // afterwards.
    return std::exchange(questionRef(), std::move(question));
}

EditConflictAnswer AskEditConflict(const EditConflict& conflict) {
    if (questionRef()) return questionRef()(conflict);
    throw DbError(EditConflictText(conflict).toStdString());
}

}  // namespace velm::db

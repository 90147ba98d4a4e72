#pragma once
#include <QString>
#include <functional>
#include <vector>

namespace velm::db {

// A row that another program (another user's copy of this one, or any other) changed since the
// page read it, found by the store of an edit or a delete of that row inside its own write: the
// row is never overwritten or deleted without a word.
struct EditConflict {
    struct Value {
        QString field;   // as the user reads it
        QString theirs;  // stored now, as the field shows it
        QString mine;    // the edit's value; for a delete, the value the page showed
    };
    bool deleting = false;
    std::vector<Value> values;
};

enum class EditConflictAnswer {
    KeepMine,       // store the edit (delete the row) over the other change
    TakeTheirs,     // drop the edit: the row shown becomes the row stored
    BackToEditing,  // store nothing; the edit stays (the row stays)
};

// The question's text: "Запись изменена другим пользователем после начала правки" with the values.
QString EditConflictText(const EditConflict& conflict);

// Asks the user through the question set here (the program's windows set theirs at start-up;
// tests set their own). Without one nothing can be asked: DbError with the question's text, and
// nothing is stored.
EditConflictAnswer AskEditConflict(const EditConflict& conflict);
using EditConflictQuestion = std::function<EditConflictAnswer(const EditConflict&)>;
// Returns the question set before.
EditConflictQuestion SetEditConflictQuestion(EditConflictQuestion question);

}  // namespace velm::db

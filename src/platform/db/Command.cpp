/*
 * Runs a SQL text on its connection with positional values bound by place and named ones under ":"
 * plus their name, and keeps the count of changed rows; setting a new text drops every value set
 * before.
 */
#include "Command.h"
#include "DbError.h"

namespace velm::db {

void Command::setCommandText(const QString& text) {
    text_ = text;
    named_.clear();
    positional_.clear();
}

int Command::execute() {
    if (!conn_ || !conn_->isOpen()) throw DbError((name_ + QStringLiteral(": нет соединения с базой данных")).toStdString());
    Statement st = conn_->prepare(text_);
    // SQLite numbers parameters from 1, so the first positional value goes to "?1".
    for (int i = 0; i < positional_.size(); ++i) st.bind(i + 1, positional_[i]);
    for (auto it = named_.begin(); it != named_.end(); ++it) {
        const QByteArray name = ":" + it.key().toUtf8();
        // A named value the text does not contain throws rather than being dropped silently.
        if (sqlite3_bind_parameter_index(st.handle(), name.constData()) == 0)
            throw DbError(std::string("unknown parameter ") + name.constData());
        st.bind(name.constData(), it.value());
    }
    rows_ = st.exec();
    return rows_;
}

}  // namespace velm::db

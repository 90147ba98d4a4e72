#pragma once
#include "Connection.h"
#include <QMap>
#include <QString>
#include <QVariant>

namespace velm::db {

// A statement that returns no rows (UPDATE, INSERT, DELETE, ALTER): a text set by the caller
// and its parameters, named (":id" in the text) or positional ("?"). Values are always bound.
class Command {
public:
    explicit Command(Connection* connection = nullptr, const QString& name = QString())
        : conn_(connection), name_(name) {}

    Connection* connection() const { return conn_; }
    void setConnection(Connection* c) { conn_ = c; }
    const QString& name() const { return name_; }
    const QString& commandText() const { return text_; }
    // A new text drops the parameters of the old one.
    void setCommandText(const QString& text);
    void setParam(const QString& name, const QVariant& value) { named_[name] = value; }
    void setParams(const QVariantList& positional) { positional_ = positional; }
    // Runs the statement; returns the number of changed rows.
    int execute();
    int rowsAffected() const { return rows_; }

private:
    Connection* conn_;
    QString name_, text_;
    QMap<QString, QVariant> named_;
    QVariantList positional_;
    int rows_ = 0;
};

}  // namespace velm::db

#pragma once
// The rows that every new valuation project starts with: project variables with their
// defaults, the vocabularies of the change history and the evaluation crops.
#include <QString>
#include <QStringList>
#include <vector>

namespace velm::db { class Connection; }

namespace velm::schema {

struct NamedText {
    QString name;
    QString text;
};

// Project variables (VarName, VarValue) of a new project. Login passwords are not among
// them: a new project carries no password of its own making.
const std::vector<NamedText>& TemplateProjectVariables();

// Change-history objects (ProgName, ObjName): the ribbon actions that show a page, and
// the object names that commands pass themselves.
const std::vector<NamedText>& AuditObjects();

// Change-history operations (ProgName, OpName): every operation name the program records.
const std::vector<NamedText>& AuditOperations();

// Names of the 16 evaluation crops; crop n is item n - 1.
const QStringList& EvaluationCrops();

// Writes the rows above, and the critical values of the Fisher table, into a database made by CreateProjectSchema(), in one transaction.
void FillTemplateData(db::Connection& connection);

}  // namespace velm::schema

/*
 * Declares the project variables table and the change log, together with the Objects and
 * Operations tables that the log looks up names in.
 */
#include "DataModuleDecl.h"

namespace velm::decl {

namespace {
DataSetDecl logsTable() {
    DataSetDecl d = Table("adtLogs", "Logs", "", false, "dsLogs");
    // Failures of this dataset are marked as ignored, as they are for Objects and Operations
    // below.
    d.failureIgnored = true;
    // ObjectName and OperationName are lookup fields. Each takes its key field, finds the row with
    // that ID in Objects or Operations, and shows ObjName or OpName.
    FieldDecl obj = F("ObjectName", FT::Text, 100, "Объект", 0, FF_Lookup);
    obj.keyField = QStringLiteral("ObjectID");
    obj.lookupTable = QStringLiteral("Objects");
    obj.lookupKey = QStringLiteral("ID");
    obj.lookupResult = QStringLiteral("ObjName");
    FieldDecl op = F("OperationName", FT::Text, 60, "Действие", 0, FF_Lookup);
    op.keyField = QStringLiteral("OperationID");
    op.lookupTable = QStringLiteral("Operations");
    op.lookupKey = QStringLiteral("ID");
    op.lookupResult = QStringLiteral("OpName");
    d.fields = {F("Comp", FT::Text, 30, "Компьютер"), F("CompUser", FT::Text, 30, "Пользователь||компьютера"),
                F("BaseUser", FT::Text, 30, "Пользователь"), F("StartTime", FT::DateTime, 0, "Начало"),
                F("EndTime", FT::DateTime, 0, "Окончание"), F("Count", FT::Integer, 0, "Кол-во||записей||(строк)"),
                obj, op};
    return d;
}

}  // namespace

// The change history and the project variables.
std::vector<DataSetDecl> HistoryAndShellDataSetDecls() {
    std::vector<DataSetDecl> all;
    all.push_back(Table("adtProjectData", "ProjectData2"));
    all.push_back(logsTable());
    for (const char* t : {"adtObjects", "adtOperations"}) {
        // t + 3 skips the three-character prefix, so adtObjects reads the table Objects and
        // adtOperations reads Operations.
        DataSetDecl d = Table(t, t + 3);
        d.failureIgnored = true;
        all.push_back(d);
    }
    return all;
}

}  // namespace velm::decl

#pragma once
// The building blocks of the data module's dataset declarations, shared by the files that
// declare them by subject (registers, agricultural reference, modelling, history and shell).
#include "DataModuleComponents.h"
#include <initializer_list>

namespace velm::decl {

using FT = FieldType;
using Kind = DataSetDecl::Kind;

// Display formats of specific values and values, of areas and the edit format of areas.
extern const QString kSC;
extern const QString kArea;
extern const QString kAreaEdit;

FieldDecl F(const char* name, FT type, int size, const char* caption, int tag = 0, unsigned flags = FF_None,
            const QString& display = {}, const QString& edit = {});
// The "№ п/п" column.
FieldDecl RowNo();
// A table with all its columns.
DataSetDecl Table(const char* name, const char* table, const char* order = "", bool logged = false,
                  const char* dataSource = "");
// A query with the fields it declares.
DataSetDecl Query(const char* name, const char* sql, bool logged, const char* dataSource,
                  std::vector<FieldDecl> fields = {});

FieldDecl* findField(std::vector<FieldDecl>& fields, const char* name);
void setTag(std::vector<FieldDecl>& fields, std::initializer_list<const char*> names, int tag);
void addFlags(std::vector<FieldDecl>& fields, std::initializer_list<const char*> names, unsigned flags);

// The datasets of each subject, in any order (the data module puts them in creation order).
std::vector<DataSetDecl> RegisterDataSetDecls();
std::vector<DataSetDecl> AgroDataSetDecls();
std::vector<DataSetDecl> ModellingDataSetDecls();
std::vector<DataSetDecl> HistoryAndShellDataSetDecls();

}  // namespace velm::decl

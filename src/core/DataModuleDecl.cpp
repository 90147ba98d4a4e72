/*
 * Builds the field and dataset declarations that the subject files put together. F fills a
 * FieldDecl from its arguments, and Table and Query start a DataSetDecl of each kind. findField,
 * setTag and addFlags then edit a field list in place, by field name.
 */
#include "DataModuleDecl.h"

namespace velm::decl {

const QString kSC = QStringLiteral("0.0000;-0.0000;#");
const QString kArea = QStringLiteral("0.00;-0.00;#");
const QString kAreaEdit = QStringLiteral("+##########.##");

// Name and caption are read as UTF-8. All other members keep their defaults.
FieldDecl F(const char* name, FT type, int size, const char* caption, int tag, unsigned flags, const QString& display,
            const QString& edit) {
    FieldDecl f;
    f.name = QString::fromUtf8(name);
    f.type = type;
    f.size = size;
    f.caption = QString::fromUtf8(caption);
    f.tag = tag;
    f.flags = flags;
    f.displayFormat = display;
    f.editFormat = edit;
    if (flags & FF_Required) f.tag = tag;
    return f;
}

FieldDecl RowNo() { return F("No", FT::Integer, 0, "№ п/п", 0, FF_RowNumber | FF_Calculated); }

// No fields are declared, but allColumns is set; callers often fill d.fields afterwards.
DataSetDecl Table(const char* name, const char* table, const char* order, bool logged, const char* dataSource) {
    DataSetDecl d;
    d.name = QString::fromLatin1(name);
    d.kind = Kind::Table;
    d.source = QString::fromLatin1(table);
    d.order = QString::fromLatin1(order);
    d.logged = logged;
    d.dataSource = QString::fromLatin1(dataSource);
    d.allColumns = true;
    return d;
}

DataSetDecl Query(const char* name, const char* sql, bool logged, const char* dataSource, std::vector<FieldDecl> fields) {
    DataSetDecl d;
    d.name = QString::fromLatin1(name);
    d.kind = Kind::Query;
    d.source = QString::fromUtf8(sql);
    d.logged = logged;
    d.dataSource = QString::fromLatin1(dataSource);
    d.fields = std::move(fields);
    return d;
}

// Returns the first exact, case-sensitive match, or null when none matches. The pointer stays
// valid only until the vector reallocates.
FieldDecl* findField(std::vector<FieldDecl>& fields, const char* name) {
    for (auto& f : fields)
        if (f.name == QLatin1String(name)) return &f;
    return nullptr;
}

// Names missing from the list are skipped without error. addFlags works the same way and ORs its
// flags onto the flags already set.
void setTag(std::vector<FieldDecl>& fields, std::initializer_list<const char*> names, int tag) {
    for (const char* n : names)
        if (auto* f = findField(fields, n)) f->tag = tag;
}

void addFlags(std::vector<FieldDecl>& fields, std::initializer_list<const char*> names, unsigned flags) {
    for (const char* n : names)
        if (auto* f = findField(fields, n)) f->flags |= flags;
}

}  // namespace velm::decl

/*
 * Rebuilds a page's dataset on a connection of its own and reads it row by row for the export. The
 * constructor walks the dataset into a Recipe: one SourceRecipe per dataset, the exported one
 * first, and each lookup's dataset placed after the field that needs it. open() creates every
 * DataSet first, then sets them up and opens them from the last recipe back, so each lookup target
 * is open when a field links to it; it then resolves the sheet columns to fields of the first
 * dataset. seek(), atEnd(), next() and value() all work on that first dataset and need open() to
 * have succeeded.
 */
#include "DataSetRowSource.h"
#include "platform/db/DbErrorText.h"
#include "SheetModel.h"
#include "platform/db/DataSet.h"
#include <QMap>

namespace velm::excel {

namespace {

// A copy of one field's definition; lookupSource, when not -1, is the index of the recipe whose
// dataset the lookup reads, and the three key strings go with it.
struct FieldRecipe {
    QString name, columnName, displayFormat, displayValues;
    db::FieldType type = db::FieldType::Unknown;
    int size = 0;
    db::FieldKind kind = db::FieldKind::Data;
    std::function<void(db::Field&, QString&, bool)> onGetText;
    int lookupSource = -1;   // index into Recipe::sources
    QString keyFields, lookupKeyFields, lookupResultField;
};

struct SourceRecipe {
    db::DataSet::Kind kind = db::DataSet::Kind::Query;
    QString table, sql, filter, order;
    bool filtered = false;
    QMap<QString, QVariant> params;
    std::function<bool(db::DataSet&)> predicate;
    db::DataEvent<db::DataSet&> onCalcFields;
    bool persistentFields = false;
    std::vector<FieldRecipe> fields;
};

}  // namespace

struct DataSetRowSource::Recipe {
    QString path;
    std::vector<SourceRecipe> sources;   // [0] = the exported dataset

    // Appends ds and then, depth-first, the dataset of each lookup field, and returns the index ds
    // got. The slot is taken before recursing, so a lookup's source always lands at a higher index
    // than the dataset whose field uses it: the main dataset at 0, its first lookup at 1, that
    // lookup's own lookup at 2.
    int add(const db::DataSet& ds, int depth) {
        const int at = int(sources.size());
        sources.emplace_back();
        // Built in a local and moved in at the end, because the recursive add() may grow sources
        // and so move its elements.
        SourceRecipe s;
        s.kind = ds.kind();
        s.table = ds.tableName();
        s.sql = ds.sql();
        s.filter = ds.filter();
        s.order = ds.indexFieldNames();
        s.filtered = ds.isFiltered();
        s.params = ds.params();
        s.predicate = ds.filterPredicate();
        s.onCalcFields = ds.onCalcFields;
        s.persistentFields = true;
        for (int i = 0; i < ds.fieldCount(); ++i) {
            const db::Field* f = ds.fieldAt(i);
            FieldRecipe r;
            r.name = f->fieldName();
            r.columnName = f->columnName();
            r.displayFormat = f->displayFormat();
            r.displayValues = f->displayValues();
            r.type = f->dataType();
            r.size = f->size();
            r.kind = f->kind();
            r.onGetText = f->onGetText;
            // Lookups are followed at most three levels below the exported dataset; a lookup field
            // of a depth-3 source is copied without its link. Each lookup field gets its own
            // source copy, even when two fields share a dataset.
            if (f->kind() == db::FieldKind::Lookup && f->lookupDataSet() && depth < 3) {
                r.lookupSource = add(*f->lookupDataSet(), depth + 1);
                r.keyFields = f->keyFields();
                r.lookupKeyFields = f->lookupKeyFields();
                r.lookupResultField = f->lookupResultField();
            }
            s.fields.push_back(std::move(r));
        }
        sources[size_t(at)] = std::move(s);
        return at;
    }
};

DataSetRowSource::DataSetRowSource(const db::DataSet& dataSet, const QString& databasePath, std::vector<Column> columns)
    : recipe_(std::make_unique<Recipe>()), columns_(std::move(columns)) {
    recipe_->path = databasePath;
    recipe_->add(dataSet, 0);
}

// Defined here, where Recipe is complete, as unique_ptr's deleter needs.
DataSetRowSource::~DataSetRowSource() {
    sets_.clear();   // before their connection
}

bool DataSetRowSource::open() {
    try {
        conn_ = std::make_unique<db::Connection>(recipe_->path, db::Connection::Mode::ReadOnly);
        // Every dataset exists before any is set up, so setLookup below may point at a later
        // index.
        for (size_t i = 0; i < recipe_->sources.size(); ++i) sets_.push_back(std::make_unique<db::DataSet>(conn_.get()));
        // Lookup sources first: a field's lookup refers to an open dataset.
        for (size_t i = recipe_->sources.size(); i-- > 0;) {
            const SourceRecipe& s = recipe_->sources[i];
            db::DataSet& ds = *sets_[i];
            if (s.kind == db::DataSet::Kind::Table) ds.setTableName(s.table);
            else ds.setSql(s.sql);
            for (auto it = s.params.begin(); it != s.params.end(); ++it) ds.setParam(it.key(), it.value());
            for (const FieldRecipe& r : s.fields) {
                db::Field* f = ds.addField(r.name, r.type, r.size, r.kind);
                if (r.columnName != r.name) f->setColumnName(r.columnName);
                f->setDisplayFormat(r.displayFormat);
                f->setDisplayValues(r.displayValues);
                f->onGetText = r.onGetText;
                if (r.lookupSource >= 0)
                    f->setLookup(sets_[size_t(r.lookupSource)].get(), r.keyFields, r.lookupKeyFields, r.lookupResultField);
            }
            ds.onCalcFields = s.onCalcFields;
            if (!s.filter.isEmpty()) ds.setFilter(s.filter);
            if (s.predicate) ds.setFilterPredicate(s.predicate);
            ds.setFiltered(s.filtered);
            ds.open();
            if (!s.order.isEmpty()) ds.setIndexFieldNames(s.order);
        }
        db::DataSet& main = *sets_.front();
        for (const Column& c : columns_) {
            // fields_ and keyFields_ get exactly one entry per sheet column; the entry is null
            // where the name is empty.
            fields_.push_back(c.fieldName.isEmpty() ? nullptr : main.findField(c.fieldName));
            keyFields_.push_back(c.keyFieldName.isEmpty() ? nullptr : main.findField(c.keyFieldName));
        }
        main.first();
        return true;
    } catch (const std::exception& e) {
        // Any std::exception from the connection or an open ends the read; the datasets made so
        // far stay in sets_.
        error_ = db::UserErrorText(e);
        return false;
    }
}

int DataSetRowSource::rowCount() const { return sets_.empty() ? 0 : sets_.front()->recordCount(); }

void DataSetRowSource::seek(int row) {
    db::DataSet& ds = *sets_.front();
    // Records count from 1, so 0-based row 4 becomes record 5; a negative row goes to the first
    // record.
    if (row <= 0) ds.first();
    else ds.setRecNo(row + 1);
}

bool DataSetRowSource::atEnd() const { return sets_.front()->eof() || sets_.front()->isEmpty(); }

void DataSetRowSource::next() { sets_.front()->next(); }

QVariant DataSetRowSource::value(int column) const {
    // A numbering column shows the record number and needs no field.
    if (column < int(columns_.size()) && columns_[size_t(column)].rowNumber) return sets_.front()->recNo();
    const db::Field* f = column < int(fields_.size()) ? fields_[size_t(column)] : nullptr;
    if (!f) return {};
    const Column& c = columns_[size_t(column)];
    // A value the page names by its pick list: the name of the code its key field holds, the code
    // itself when the list has no name for it, as the grid shows it.
    if (const db::Field* key = keyFields_[size_t(column)]) {
        // An empty value stays an empty cell. Otherwise, with keyTexts {3: "Arable"}, key 3 gives
        // "Arable", while key 7 or a null key gives the field's own string.
        if (f->isNull()) return {};
        if (!key->isNull())
            if (const auto it = c.keyTexts.constFind(key->asInteger()); it != c.keyTexts.constEnd()) return *it;
        return QVariant(f->asString());
    }
    // The text the grid's column shows: the handler's display text where there is one (the soil
    // rows' land use and crops are names on screen over codes), else the value.
    if (f->onGetText) return f->displayText();
    if (f->kind() == db::FieldKind::Calculated) return f->text();
    if (f->isNull()) return {};
    // A text column as the grid shows it: a yes/no field by its words, a date in its format.
    if (!c.numeric) return QVariant(f->displayText());
    // A number goes to NumberAsShown together with a lambda that produces the display text only
    // when it is called.
    return NumberAsShown(f->value(), [f] { return f->displayText(); });
}

}  // namespace velm::excel

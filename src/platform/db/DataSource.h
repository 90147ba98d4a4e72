#pragma once
#include "DataSetObserver.h"
#include <QString>
#include <vector>

namespace velm::db {

class DataSet;

// Connects controls to a dataset: controls observe the data source, the data source observes
// its dataset and passes every notification on. A page can switch the dataset under its grid
// without re-attaching the grid; a switch is announced as activeChanged.
class DataSource : public DataSetObserver {
public:
    explicit DataSource(DataSet* dataSet = nullptr, const QString& name = QString());
    ~DataSource() override;
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    const QString& name() const { return name_; }
    DataSet* dataSet() const { return ds_; }
    void setDataSet(DataSet* dataSet);
    void addObserver(DataSetObserver* o);
    void removeObserver(DataSetObserver* o);

    void activeChanged(DataSet& ds) override;
    void dataSetChanged(DataSet& ds) override;
    void recordChanged(DataSet& ds, Field* field) override;
    void scrolled(DataSet& ds, int distance) override;
    void stateChanged(DataSet& ds) override;
    void updateData(DataSet& ds) override;
    void dataSetDestroyed(DataSet& ds) override;

private:
    template <class F> void forEach(F&& f);
    QString name_;
    DataSet* ds_ = nullptr;
    std::vector<DataSetObserver*> observers_;
};

}  // namespace velm::db

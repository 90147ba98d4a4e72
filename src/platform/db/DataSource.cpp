/*
 * Passes each notification it overrides from one dataset on to a list of observers, so controls
 * stay attached while the dataset under them is switched. setDataSet moves the subscription from
 * the old dataset to the new one and announces the switch as activeChanged, and the destructor
 * unsubscribes. Every notification is sent over a copy of the list.
 */
#include "DataSource.h"
#include "DataSet.h"
#include <algorithm>

namespace velm::db {

// The constructor goes through setDataSet, so a dataset given here is subscribed and its state
// announced at once.
DataSource::DataSource(DataSet* dataSet, const QString& name) : name_(name) { setDataSet(dataSet); }

DataSource::~DataSource() {
    if (ds_) ds_->removeObserver(this);
}

// Setting the same dataset again does nothing. Setting null only unsubscribes and sends nothing.
void DataSource::setDataSet(DataSet* dataSet) {
    if (dataSet == ds_) return;
    if (ds_) ds_->removeObserver(this);
    ds_ = dataSet;
    if (ds_) {
        ds_->addObserver(this);
        activeChanged(*ds_);
    }
}

// A null observer or one already in the list is ignored.
void DataSource::addObserver(DataSetObserver* o) {
    if (o && std::find(observers_.begin(), observers_.end(), o) == observers_.end()) observers_.push_back(o);
}

void DataSource::removeObserver(DataSetObserver* o) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

template <class F>
void DataSource::forEach(F&& f) {
    // The copy lets an observer add or remove observers during a call. One removed during the call
    // still hears the current notification.
    const auto observers = observers_;
    for (auto* o : observers) f(o);
}

void DataSource::activeChanged(DataSet& ds) { forEach([&](auto* o) { o->activeChanged(ds); }); }
void DataSource::dataSetChanged(DataSet& ds) { forEach([&](auto* o) { o->dataSetChanged(ds); }); }
void DataSource::recordChanged(DataSet& ds, Field* f) { forEach([&](auto* o) { o->recordChanged(ds, f); }); }
void DataSource::scrolled(DataSet& ds, int d) { forEach([&](auto* o) { o->scrolled(ds, d); }); }
void DataSource::stateChanged(DataSet& ds) { forEach([&](auto* o) { o->stateChanged(ds); }); }
void DataSource::updateData(DataSet& ds) { forEach([&](auto* o) { o->updateData(ds); }); }

// Notices from any other dataset are ignored. ds_ is cleared before observers are told, so
// dataSet() already returns null to them.
void DataSource::dataSetDestroyed(DataSet& ds) {
    if (&ds != ds_) return;
    ds_ = nullptr;
    forEach([&](auto* o) { o->dataSetDestroyed(ds); });
}

}  // namespace velm::db

#pragma once
// The dataset fields over the factor columns of Type3 and Analogs, made at run time for the
// pages that show those tables: FF<id> (value, visible, offered to the Excel mapping), FI<id>
// (code, hidden, not offered) and VID<id> (value shown as its text, visible, offered).
namespace velm::db { class DataSet; }

namespace velm::model3 {

// Closes the dataset and adds a field for every factor column of its table (Analogs for
// dm->adsAnalogs, else Type3) that it has no field for yet; labels from the factors in use.
void CreateFactorFields(db::DataSet& dataSet);
// Closes the dataset and removes every field named FF<n>, FI<n> or VID<n>.
void DropFactorFields(db::DataSet& dataSet);

}  // namespace velm::model3

#pragma once
// The pick lists of grid columns that name their items by SQL, and the name columns that follow
// the key they pick.
namespace velm::grid {

class GridDataSet;
class GridField;
class TTavDBGrid;
class TTavDataColumn;

// Fills the column's pick list from its PickListSQL ("SELECT ID, Name FROM ...") on the
// dataset's connection; nothing for a column without one.
void FillPickListFromSql(TTavDataColumn& column, GridDataSet* ds);

// A key field of the grid's record in edit changed (typed, picked or set by the program): each
// column whose list picks that key (its KeyFieldName, items from its PickListSQL) shows the name
// of the new key, or none when the key is empty or its list does not hold it.
void FollowKey(TTavDBGrid& grid, GridField* key);

}  // namespace velm::grid

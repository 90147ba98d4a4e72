#pragma once
#include <QString>

namespace velm {

namespace db { class DataSet; }
class Tdm;

// Handlers of the plot datasets: the checks of a posted plot and its cadastral number in normal
// form, the plot's calculation-type row kept in step with CalcNo, the address column.
void ConnectParcelHandlers(Tdm& module);

// Makes the move of a plot's calculation-type row part of the write of the plot itself, on the
// module's open connection: the row of the old type is deleted and one of the new type inserted
// in the same transaction, so a failure leaves the plot and its rows as they were. Only the
// write armed by the plot check (Tdm::ArmCalcTypeMove) moves rows. The open registers the gate
// the triggers ask; the triggers themselves are made by the first armed write of a connection
// (few opens ever change a plot's type, and the open stays short without them).
void InstallCalcTypeMove(Tdm& module);
// The triggers on the module's connection, made if it has none yet (a new connection, or a
// transaction that made them and was rolled back).
void EnsureCalcTypeMoveTriggers(const Tdm& module);

void adsParcelsBeforePost(db::DataSet& ds);
void adsParcelsAfterPost(db::DataSet& ds);
// KLADRAddress: the address of the row's KLADR code, while the address tree exists.
void KLADRAddressCalcFields(db::DataSet& ds);

// The public cadastral map page of a cadastral number read as four integers; empty when the
// text does not read so. The base address is the setting "MapBaseUrl".
QString PublicMapAddress(const QString& cadastralText);
// The map page that the plots page's own map button opens: the four numbers of the cadastral
// number, a number that does not read (a three-part number's fourth) as 0; empty when not even
// the first reads (a new row's empty number would open the map at "0:0:0:0").
QString PlotMapAddress(const QString& cadastralText);

}  // namespace velm

#pragma once
// One loader per import kind. Each reads the rows of the sheet through its LoadContext and
// writes them with the context's own connection, one transaction per sheet row.
#include "LoadContext.h"

namespace velm::excel {

void LoadParcels(LoadContext& ctx);          // kind 1
void LoadRegPochvy(LoadContext& ctx);        // kind 2
void LoadZorPochvy(LoadContext& ctx);        // kind 3
void LoadRegZatraty(LoadContext& ctx);       // kind 4
void LoadType3Factors(LoadContext& ctx);     // kind 5
void LoadType2ByMapping(LoadContext& ctx);   // kind 6
void LoadAnalogs(LoadContext& ctx);          // kind 7
void LoadType1Links(LoadContext& ctx);       // kind 11
void LoadTypeCosts(LoadContext& ctx);        // kinds 12, 14, 15, 16, 17
void LoadVegetableCosts(LoadContext& ctx);   // kind 18
void LoadFactors(LoadContext& ctx);          // kind 19

struct LoaderEntry {
    int kind;
    LoadContext::CountedNoun unit;  // the noun after the count
    void (*run)(LoadContext&);
    // It writes into plots already there and adds none: the loader counts the plots it updated
    // (each once, however many rows gave it).
    bool updatesPlots = false;
};
// The loader of a kind, or null for the kinds that have none.
const LoaderEntry* FindLoader(int kind);

}  // namespace velm::excel

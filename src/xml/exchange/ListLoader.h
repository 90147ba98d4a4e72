#pragma once
// Loading one list for rating into the plots of a project: one file, one transaction. A plot
// that cannot be stored is named in the protocol and left out; a file that cannot be read to
// its end (malformed, truncated, refused) stores nothing at all.

#include "xml/exchange/ParcelFields.h"

#include <QString>

#include <stdexcept>

namespace velm::xml::exchange {

// What a load tells its caller while it runs; called on the loader's thread.
class ListLoadObserver {
public:
    virtual ~ListLoadObserver() = default;
    virtual void ProtocolLine(const QString& line) = 0;
    // Plots stored so far and how far the file has been read.
    virtual void Progress(int loaded, qint64 bytesRead, qint64 fileSize) = 0;
    // Polled before each plot.
    virtual bool Cancelled() = 0;
};

struct ListLoadResult {
    int loaded = 0;          // plots stored (0 when the file was refused)
    int parcels = 0;         // plot elements met in the file
    bool cancelled = false;  // stopped by the user; the plots before stay stored
    bool failed = false;     // stopped by an error; nothing of the file stored
};

// The protocol line for files of the kinds that are recognised but not loaded.
QString OldListKindLine();
// The message of a list whose region differs from the project's.
QString RegionMismatchMessage();

// Raised when a list's region differs from the project's: the file is refused as a whole.
struct ListRegionMismatch : std::runtime_error {
    ListRegionMismatch() : std::runtime_error(RegionMismatchMessage().toStdString()) {}
};

// Loads the file (of the kind DetectXmlKind gave) into the project database at dbPath.
ListLoadResult LoadListFile(const QString& dbPath, const QString& fileName, int kind, const ListLoadContext& context,
                            ListLoadObserver& observer);

}  // namespace velm::xml::exchange

// A project with a plot of every calculation type and a row in every other table, for tests
// that drive every page over data.
#pragma once
#include <QString>

// Writes the project file `path`: a plot of every calculation type with its type row, then one
// row in every table still empty, every column filled with a value of its declared kind.
void SeedProject(const QString& path);

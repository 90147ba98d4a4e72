#pragma once
#include <QString>

// A new project as the program makes it: the template database (schema and template rows).
void CreateShellProject(const QString& path);
// Adds `count` plots of the Tambov region (calculation types 1..7 in turn, type 1 valued).
void AddPlots(const QString& path, int count);

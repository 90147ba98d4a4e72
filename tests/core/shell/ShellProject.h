#pragma once
#include <QString>

// A small project database with the tables the shell touches (plots, soil rows, project
// variables, change history and its vocabularies), for the shell's tests and benchmark.
void CreateShellProject(const QString& path);
// Adds `count` plots (every seventh of calculation type 1 with a value).
void AddPlots(const QString& path, int count);

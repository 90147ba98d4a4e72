#pragma once
// A project for the modelling pages: a numeric factor "Удалённость от центра" (FF1) and a
// qualitative factor "Тип застройки" (FI2, two values), 24 analogs, 8 type-3 plots and the
// grouping "Поселения" split by distance into two subgroups "Группа 1" and "Группа 2".
#include "ProjectFixture.h"

struct Model3Project {
    qint64 distance = 0, kind = 0, grouping = 0;
    std::vector<qint64> subgroups;
    // Writes the data into the project file (before it is opened).
    explicit Model3Project(ProjectFixture& project);
};

#pragma once
#include "MemoryDataSet.h"
#include "grid/TavDBGrid.h"
#include <QFrame>
#include <memory>

// A grid shown offscreen with a client area of a known size.
inline std::unique_ptr<velm::grid::TTavDBGrid> makeGrid(int width = 600, int height = 300) {
    auto grid = std::make_unique<velm::grid::TTavDBGrid>();
    grid->setFrameShape(QFrame::NoFrame);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->resize(width, height);
    grid->show();
    return grid;
}

// Plots: ID, CadastralNo (text 20), Area (float), PochvaID (integer), Pochva (text), Pochva2 (text).
inline std::unique_ptr<MemoryDataSet> makePlots(int n) {
    using velm::grid::FieldType;
    auto ds = std::make_unique<MemoryDataSet>(std::vector<ColumnDef>{
        {"ID", FieldType::Integer, 0, "№"},
        {"CadastralNo", FieldType::WideString, 20, "Кадастровый||номер"},
        {"Area", FieldType::Float, 0, "Площадь", "+######.##"},
        {"PochvaID", FieldType::Integer, 0, "Код почвы"},
        {"Pochva", FieldType::WideString, 40, "Почва"},
        {"Pochva2", FieldType::WideString, 40, "Почва (кратко)"},
    });
    for (int i = 1; i <= n; ++i)
        ds->addRow({i, QStringLiteral("36:%1:0000000:%2").arg(i % 7, 2, 10, QLatin1Char('0')).arg(i, 4, 10, QLatin1Char('0')),
                    1000.0 + (i * 37) % 101, QVariant(), QVariant(), QVariant()});
    ds->open();
    return ds;
}

// Binds one column per field of the dataset after a numbering column, the way pages do.
inline void bindAll(velm::grid::TTavDBGrid& grid, MemoryDataSet& ds, int fixedRows = 2) {
    const int n = int(ds.fields().size());
    grid.SetColCount(n + 1);
    grid.DefaultRowHeight = 18;
    grid.SetFixedRows(fixedRows);
    grid.FixedCols = 1;
    grid.Column(0)->Field.SetKind(6);
    for (int i = 0; i < n; ++i) {
        grid.Column(i + 1)->Field.SetField(ds.fields()[size_t(i)]);
        grid.SetColWidth(i + 1, grid.ZeroWidth() * 12);
    }
    grid.SetColWidth(0, 30);
    grid.SetDataSource(&ds);
}

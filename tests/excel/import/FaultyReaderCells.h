#pragma once
// The cells the faulty reader program (FaultyReader.cpp) sends, shared with the tests that
// check what arrives.
#include "excel/import/CellSink.h"
#include <string>

namespace importtest {

// The first cells every faulty reader sends before it ends its own way.
inline void SendFirstCells(velm::excel::CellSink& sink) {
    sink.addSharedString("Кадастровый номер");
    sink.setSharedString(0, 0, 0);
    sink.setNumber(1, 1, 0.1 + 0.2);
}

// Many cells and texts far longer than a write to the pipe.
inline void SendManyCells(velm::excel::CellSink& s) {
    s.addSharedString("");
    std::string longText(300000, 'x');
    longText += "ё";
    s.addSharedString(longText);
    for (int r = 0; r < 30000; ++r) {
        s.setSharedString(r, 0, std::uint32_t(r % 2));
        s.setNumber(r, 1, r * 1.25 - 7);
        s.setBool(r, 2, r % 3 == 0);
        s.setText(r, 3, r % 1000 == 0 ? QString(70000, QChar(0x0416)) : QStringLiteral("ул. %1").arg(r));
        // Texts of their own as UTF-8, now and then longer than the writer gathers at once.
        if (r % 5000 == 1) s.setUtf8Text(r, 4, std::string(std::size_t(r % 3 + 1) * 200000, 'a') + "ж");
        else if (r % 7 == 0) s.setUtf8Text(r, 4, "дом " + std::to_string(r));
        if (r % 11 == 0) s.setDate(r, 5, 45000.5 + r);
    }
    s.setText(30000, 4, QString());
}

}  // namespace importtest

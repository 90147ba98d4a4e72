#pragma once
// A text as a protocol line quotes it, and as the preview shows it: apart from the loaders, so that
// the reader's side of the preview takes it without the data layer.
#include <QString>

namespace velm::excel {

// The longest text a protocol line quotes (a title, a cell's value) before it is cut.
constexpr int kQuotedChars = 100;
// A text as a protocol line quotes it: at most kQuotedChars characters, then "…" when it was cut.
QString CutForLine(const QString& text);

}  // namespace velm::excel

#pragma once
// Texts and numbers as the exports write them, and the writing of a finished document.

#include "xml/bindings/XMLDoc.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <string>

namespace velm::xml::exchange {

// The value as its shortest text (FigureText.h), rounded to `decimals` with ties to even or padded
// with zeros, printed with "." and exactly that many decimals, without thousands separators; a
// value that rounds to zero, and an empty value, print as "0".
QString FormatValue(const QVariant& value, int decimals);
// The same text written into `out` (room for 400 characters); returns its length.
int FormatValueTo(const QVariant& value, int decimals, char* out);
// The same for a number (not finite: "0").
int FormatNumberTo(double value, int decimals, char* out);
// The same appended to `out`; returns the characters appended. The results export writes one per
// plot and value, so it makes no string of its own.
std::size_t AppendFormattedNumber(std::string& out, double value, int decimals);

// The text without the characters XML 1.0 cannot carry (control characters other than tab,
// line feed and carriage return, unpaired surrogates, U+FFFE and U+FFFF).
QString CleanXmlText(const QString& text);

// A date format whose letters follow the project's mask convention ("yyyy-mm-dd", where "m"
// is the month) as a Qt date format ("yyyy-MM-dd").
QString QtDateFormat(const QString& maskFormat);

// Base file names of the exports (without folder), the day written as ddMMyyyy:
// "COST_" sender "_" recipient code "_" region "_" day, and "CCD_" sender "_" day, without the
// characters a file name cannot hold, line breaks, tabs or direction marks; the sender's name is
// shortened on whole characters so that every file the export writes fits a file name.
QString ResultsBaseName(const QString& senderName, const QString& recipientKod, const QString& region, const QDate& day);
QString CostDictionaryBaseName(const QString& senderName, const QDate& day);

// Writes the document under a temporary name in the target folder and renames it to the
// file name only when it is complete (replacing a file of that name). On failure nothing is
// left under either name and EXMLDocError is raised. A name the program made itself
// (`madeName`) is taken only as a new file or a file of the user's.
void WriteDocumentFile(const IXMLNode& root, const QString& fileName, bool madeName = false);

// The error of an export file that could not be written: its name and the system's reason
// (errno as the failed call left it) in the user's words.
EXMLDocError WriteFailure(const QString& fileName);

// Throws the refusal of a file name that must not be written over (the open project, a database
// another program holds, any database file): asked before anything is written under that name.
void RefuseUnwritableTarget(const QString& fileName);

}  // namespace velm::xml::exchange

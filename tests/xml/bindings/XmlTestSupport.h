#pragma once
// Helpers of the XML binding tests: files and schema validation.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velm::xml::test {

void WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadBytes(const QString& path);
// Validates the file against the schema with libxml2's schema API; the validity errors,
// empty when the file is valid. A schema not at hand (they lie outside the repository) marks the
// test skipped, naming the file, and finds no error.
QStringList SchemaErrors(const QString& schemaPath, const QString& xmlPath);
QString SchemaPath(const char* relative);  // relative to the official schemas folder
bool SchemaAtHand(const char* relative);

}  // namespace velm::xml::test

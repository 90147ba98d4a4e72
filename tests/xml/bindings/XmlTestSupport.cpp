/*
 * Gives the binding tests file writing and reading that throw std::runtime_error on failure, plus
 * schema validation through libxml2. SchemaErrors uses two libxml2 contexts, one to parse the
 * schema and one to validate, and both report through Collect into the same QStringList. Parse and
 * validation errors therefore end up in one list, in the order reported. An absent schema file
 * skips the check instead of failing it.
 */
#include "XmlTestSupport.h"
#include "VelmTestPaths.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <libxml/xmlschemas.h>

#include <stdexcept>

namespace velm::xml::test {

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short write fails just as a failed open does.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

namespace {
void Collect(void* list, xmlErrorPtr error)
{
    // Warnings are dropped; each error becomes 'line N: text' with surrounding whitespace trimmed.
    if (error && error->level >= XML_ERR_ERROR)
        static_cast<QStringList*>(list)->append(
            QStringLiteral("line %1: %2").arg(error->line).arg(QString::fromUtf8(error->message).trimmed()));
}
}  // namespace

namespace {
// The official schemas lie outside the repository: without them the test goes on with its other
// checks and is reported skipped, naming the file it misses.
void SkipTheSchemaCheck(const QString& schemaPath)
{
    // GTEST_SKIP returns from the function it is in, so it sits in this void helper, and
    // SchemaErrors then returns an empty list itself.
    GTEST_SKIP() << OutsideTestDataMissing(QStringLiteral("schemas/") + QFileInfo(schemaPath).dir().dirName() + u'/' +
                                           QFileInfo(schemaPath).fileName());
}
}  // namespace

bool SchemaAtHand(const char* relative) { return QFileInfo::exists(SchemaPath(relative)); }

QStringList SchemaErrors(const QString& schemaPath, const QString& xmlPath)
{
    if (!QFileInfo::exists(schemaPath)) {
        SkipTheSchemaCheck(schemaPath);
        return {};
    }
    QStringList errors;
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(QFile::encodeName(schemaPath).constData());
    xmlSchemaSetParserStructuredErrors(parser, Collect, &errors);
    xmlSchemaPtr schema = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
    // An unreadable schema never yields an empty list.
    if (!schema)
        return errors.isEmpty() ? QStringList{QStringLiteral("schema not readable")} : errors;
    xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(schema);
    xmlSchemaSetValidStructuredErrors(valid, Collect, &errors);
    const int rc = xmlSchemaValidateFile(valid, QFile::encodeName(xmlPath).constData(), 0);
    xmlSchemaFreeValidCtxt(valid);
    xmlSchemaFree(schema);
    // A nonzero result with no collected message still yields one entry, so a failed validation
    // never reads as valid.
    if (rc != 0 && errors.isEmpty())
        errors << QStringLiteral("validation failed (%1)").arg(rc);
    return errors;
}

QString SchemaPath(const char* relative)
{
    return OutsideTestData(QStringLiteral("schemas/") + QString::fromUtf8(relative));
}

}  // namespace velm::xml::test

#pragma once
#include <QString>

namespace velm::schema {

// The template from which every new project is copied, beside the program.
inline QString TemplateFileName() { return QStringLiteral("Dediroz.mdb"); }

// Writes a complete template database (schema and template rows) to `path`, replacing
// the content of any file there. The file is built in memory and written in one transaction of
// the engine, so an interrupted run never leaves a half-made template. Throws db::DbError on failure.
void WriteTemplate(const QString& path);

}  // namespace velm::schema

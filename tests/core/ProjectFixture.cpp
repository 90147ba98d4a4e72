/*
 * Sets up a project file from the template and points the global data module at it, with every
 * message box recorded and answered from a script. The destructor undoes this in reverse order,
 * and open() names the file before the module opens it.
 */
#include "ProjectFixture.h"
#include "core/schema/TemplateFile.h"

ProjectFixture::ProjectFixture(bool withHistory) {
    velm::schema::WriteTemplate(path());
    if (!withHistory) sql("DROP TABLE Logs; DROP TABLE Objects; DROP TABLE Operations;");
    previousHook = velm::SetMessageBoxHook([this](const QString& text, int kind) {
        shown.push_back(text);
        kinds.push_back(kind);
        // Answers are taken from the front, one per box; once the list is empty, every further box
        // gets ID_OK.
        if (answers.empty()) return int(velm::ID_OK);
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
    });
    module = std::make_unique<velm::Tdm>();
    velm::dm = module.get();
}

ProjectFixture::~ProjectFixture() {
    // The data module is destroyed while dm still points at it and the recording hook is still
    // installed.
    module.reset();
    velm::dm = nullptr;
    velm::SetMessageBoxHook(previousHook);
}

bool ProjectFixture::open() {
    const QFileInfo fi(path());
    velm::CurrentDBDir = fi.absolutePath() + QLatin1Char('/');
    velm::CurrentDBName = fi.fileName();
    return velm::dm->OpenDatabase();
}

void ProjectFixture::sql(const QString& statement) {
    velm::db::Connection c(path());
    c.exec(statement);
}

void ProjectFixture::addSoilRow(const QVariant& scCost) {
    velm::db::Connection c(path());
    // INSERT OR IGNORE lets repeated calls reuse the same rows with ID 1, so each call adds only
    // one soil row.
    c.exec("INSERT OR IGNORE INTO Zors (ID, Name) VALUES (1, 'СПК Заря')");
    c.exec("INSERT OR IGNORE INTO RegPochvy (ID, Code) VALUES (1, '101')");
    c.exec("INSERT OR IGNORE INTO AgroZones (No) VALUES (1)");
    c.exec("INSERT INTO ZorPochvy (ZorID, RegPochvaID, AgroZoneNo, Area, SCCost, CalcPrigodn) VALUES (1, 1, 1, 10, ?1, 1)",
           {scCost});
}

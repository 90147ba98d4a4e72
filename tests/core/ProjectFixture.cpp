#include "ProjectFixture.h"
#include "core/schema/ProjectSchema.h"

ProjectFixture::ProjectFixture(bool withHistory) {
    {
        velm::db::Connection c(path(), velm::db::Connection::Mode::ReadWriteCreate);
        velm::schema::CreateProjectSchema(c);
        if (!withHistory) c.exec("DROP TABLE Logs; DROP TABLE Objects; DROP TABLE Operations;");
    }
    previousHook = velm::SetMessageBoxHook([this](const QString& text, int kind) {
        shown.push_back(text);
        kinds.push_back(kind);
        if (answers.empty()) return int(velm::ID_OK);
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
    });
    module = std::make_unique<velm::Tdm>();
    velm::dm = module.get();
}

ProjectFixture::~ProjectFixture() {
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

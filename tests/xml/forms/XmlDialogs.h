#pragma once
// A project opened through the data module, with the shell's shared dialogs, message boxes
// and file choosers answered by the test: the setting of the XML dialog tests and screenshots.

#include "ProjectFixture.h"

#include "core/ProjectVars.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/formLogin.h"
#include "core/shell/formMsgLog.h"
#include "core/shell/formProgress.h"

#include <deque>

class XmlDialogProject : public ProjectFixture {
public:
    XmlDialogProject()
    {
        if (!velm::frmProgress)
            velm::frmProgress = new velm::TfrmProgress();
        if (!velm::frmMsgLog)
            velm::frmMsgLog = new velm::TfrmMsgLog();
        previousFiles = velm::SetFileDialogHook([this](velm::FileDialogKind kind, const QString& proposed) {
            proposals.push_back(proposed);
            choosers.push_back(kind);
            if (files.empty())
                return QString();
            const QString f = files.front();
            files.pop_front();
            return f;
        });
        open();
        velm::SetProjectVar(QStringLiteral("KLADR"), QStringLiteral("2300000000000"));
    }
    ~XmlDialogProject() { velm::SetFileDialogHook(previousFiles); }

    void plot(const QString& number, int calcNo, double scCost, double area)
    {
        sql(QStringLiteral("INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, SCCost, Area) VALUES ('%1', '%1', %2, %3, %4)")
                .arg(number)
                .arg(calcNo)
                .arg(scCost)
                .arg(area));
    }

    std::deque<QString> files;      // answers of the file choosers, in order
    std::vector<QString> proposals; // what they proposed
    std::vector<velm::FileDialogKind> choosers;  // which chooser was shown
    velm::FileDialogHook previousFiles;
};

// The administrator logged in for the life of the object: the only role whose closing or
// export of a dialog stores its fields in the project.
struct AdministratorLoggedIn {
    AdministratorLoggedIn() { velm::IsAdmin = true; }
    ~AdministratorLoggedIn() { velm::IsAdmin = false; }
};

#pragma once
#include <QIODevice>
#include <QString>
#include <functional>

namespace velm {

// A file written under a name the user chose (an export, a protocol, a report) is written under
// a work name of its own beside it and takes the chosen name in one step, once it is whole on
// disk. Until then a file of that name stays as it was; a writer that fails says why and leaves
// no work file behind.
//
//   WorkFile out(path);
//   if (!out.create() || out.write(bytes) != bytes.size() || !out.commit()) report(out.error());
//
// - The work file is created new, never through a name someone else made: O_CREAT | O_EXCL |
//   O_NOFOLLOW under a name nobody can foresee (".velm-part-<process id>-<random>"), so a link
//   planted beside the target (to a project, to a file of the user's) is never written through.
//   It is locked from then until it takes the name (see WorkFolders.h), so that another run
//   removes it only as a leftover.
// - Every write reaches the system at once and is checked; commit() also has the file synced
//   before the rename: a full disk (or a quota, a file size limit) ends in false with the reason,
//   never in a short file under the user's name.
// - The target is asked (WriteTargetRefusal) when the work file is made and again just before
//   the rename, since a writer may take minutes.
// - A target that is a symbolic link is written where the link points, as an editor would.
// - A device at the name (IsSpecialFile) is written straight, with nothing to keep or replace.
// A name the program made itself (Naming::Made: a numbered results file in the folder the user
// chose) is taken only as a new file, or as a regular file of this user's that it replaces: a
// link, a fifo, a device, a folder or a file of another user at it (MadeNameAt) refuses the name
// (nameTaken()), when the work file is made and again before the rename; nothing is written
// through it and nothing waits on it.
class WorkFile : public QIODevice {
public:
    enum class Naming { Chosen, Made };
    explicit WorkFile(const QString& target, Naming naming = Naming::Chosen);
    ~WorkFile() override;  // an unfinished work file is removed
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    // Asks the target and creates the work file. False with error() when the target is refused
    // or the work file cannot be made.
    bool create();
    // Syncs the work file and puts it under the target's name. False with error(); the work file
    // is gone either way. A failed sync of the folder after the rename is a failure too: the new
    // file then stands under the name, but the disk has not confirmed it (UnconfirmedNameReason).
    bool commit();
    // Drops the work file.
    void discard();

    const QString& target() const { return target_; }
    const QString& workPath() const { return work_; }
    // The writer's message naming the target ("Не удалось записать файл ...: <reason>."), and the
    // reason alone; empty while all went well.
    const QString& error() const { return error_; }
    const QString& reason() const { return reason_; }
    // Whether the file took the target's name, though commit() failed: the folder's sync did,
    // with the system's error number systemError().
    bool tookName() const { return tookName_; }
    int systemError() const { return systemError_; }
    // Whether a made name was refused for what already stands at it (another name may be taken).
    bool nameTaken() const { return nameTaken_; }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    void fail(const QString& reason);
    void failWith(int systemError);

    // Refuses a made name that something other than a file of this user's holds.
    bool takenName();

    QString target_;
    Naming naming_ = Naming::Chosen;
    bool nameTaken_ = false;
    QString final_;  // the target with a symbolic link resolved (a chosen name's)
    QString work_;
    int fd_ = -1;
    QString error_;
    QString reason_;
    bool tookName_ = false;
    int systemError_ = 0;
};

// Writes `bytes` as the file `target` the way WorkFile does. Returns the writer's message naming
// the target (the refusal, or what failed and why), empty when the file is written.
QString WriteWholeFile(const QString& target, const QByteArray& bytes);

// Whether the name is a device, a pipe or a socket: bytes go to it as written, and a rename
// would put a file in its place.
bool IsSpecialFile(const QString& path);

// What stands at a name the program makes itself in a folder the user chose, asked of the name
// itself (a symbolic link is not followed): nothing; a regular file of this user's (one name may
// be used again and replaced, as the results file's of the day is after the question); anything
// else (a link, a fifo, a device, a socket, a folder, a file of another user).
enum class MadeName { Free, OwnFile, Taken };
MadeName MadeNameAt(const QString& path);

// The reason a made name is not taken, naming what stands there ("под этим именем уже есть
// символическая ссылка").
QString TakenNameReason(const QString& path);

// The first of the names `nameOf(n)` for n = `number`, number + 1, ... up to 9999 that the program
// may take as its own: free, or (with `ownFile`) a regular file of this user's. `number` is left at
// the one taken; empty when none up to 9999 is. Every name the program numbers itself in a user's
// folder is chosen so: the results files, the cost dictionary, the data fund's folder.
QString FirstMadeName(const std::function<QString(int)>& nameOf, int& number, bool ownFile);

// Puts a finished file made in a work folder of this process beside `target` (a workbook, a
// converter's output) at the target's name in one step, synced first and the target asked
// again, and syncs the folder after. Returns the reason it was not put there, or that the
// folder's sync failed once it was (for FileWriteFailure); empty on success.
QString PutFinishedFile(const QString& finished, const QString& target);

// Letters and digits drawn from the system's random source: the part of a work file's name no
// other program can guess.
QString RandomNameText(int length);

// The name prefix of the work files WorkFile makes; a name "<prefix><process id>-..." of a process
// that no longer runs is a leftover of a killed run.
QString WorkFilePrefix();

// Removes from `folder` the work files of processes that no longer run whose lock can be taken.
// Anything else stays, a user's file that merely looks unfinished ("*.part") among them. Returns
// how many were removed.
int RemoveDeadWorkFiles(const QString& folder);

}  // namespace velm

#include "FileRights.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace velm {

namespace {

// The access list as the system keeps it in the file's extended attribute: a version, then
// entries of a tag, the rights (read 4, write 2, execute 1) and the user's or group's number.
constexpr const char* kAccessListAttribute = "system.posix_acl_access";
constexpr quint32 kAccessListVersion = 2;
enum Tag : quint16 {
    OwnerEntry = 0x01,
    UserEntry = 0x02,
    OwningGroupEntry = 0x04,
    GroupEntry = 0x08,
    MaskEntry = 0x10,
    OthersEntry = 0x20
};
struct Entry {
    quint16 tag;
    quint16 rights;
    quint32 id;
};
// Access lists of other kinds, which the mode says nothing certain of.
constexpr const char* kOtherListAttributes[] = {"system.nfs4_acl", "system.richacl"};

// The rights bits of `access` (R_OK, W_OK) as an access list and a mode's triple write them.
int wantedRights(int access) { return ((access & R_OK) ? 4 : 0) | ((access & W_OK) ? 2 : 0); }

// The groups of the user `uid` as the system's user database lists them; none when it does not
// know him.
std::optional<std::vector<gid_t>> groupsOf(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    std::vector<gid_t> groups(64);
    int count = int(groups.size());
    if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
        if (count <= 0) return std::nullopt;
        groups.resize(size_t(count));
        if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) return std::nullopt;
    }
    groups.resize(size_t(count));
    return groups;
}

// The access list of the file at `path`: empty when it has none beyond its mode; none when it
// cannot be read or is of a kind not read here.
std::optional<std::vector<Entry>> accessListOf(const QByteArray& path) {
    std::vector<char> bytes(4096);
    const ssize_t size = ::getxattr(path.constData(), kAccessListAttribute, bytes.data(), bytes.size());
    if (size < 0) {
        if (errno == ENODATA) return std::vector<Entry>();
        if (errno != ENOTSUP) return std::nullopt;
        // A file system without such lists may keep lists of another kind, which decide instead.
        for (const char* other : kOtherListAttributes)
            if (::getxattr(path.constData(), other, nullptr, 0) >= 0 || (errno != ENODATA && errno != ENOTSUP))
                return std::nullopt;
        return std::vector<Entry>();
    }
    quint32 version = 0;
    if (size < ssize_t(sizeof version) || (size - ssize_t(sizeof version)) % ssize_t(sizeof(Entry)) != 0)
        return std::nullopt;
    std::memcpy(&version, bytes.data(), sizeof version);
    if (version != kAccessListVersion) return std::nullopt;
    std::vector<Entry> entries(size_t(size - ssize_t(sizeof version)) / sizeof(Entry));
    std::memcpy(entries.data(), bytes.data() + sizeof version, entries.size() * sizeof(Entry));
    return entries;
}

bool sameState(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode && a.st_uid == b.st_uid &&
           a.st_gid == b.st_gid && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The decision of the system's access check, for a user who is neither root nor the owner.
bool granted(const struct stat& file, const std::vector<Entry>& list, uid_t uid, const std::vector<gid_t>& groups,
             int wanted) {
    const auto has = [wanted](int rights) { return (rights & wanted) == wanted; };
    const auto inGroups = [&groups](gid_t gid) { return std::find(groups.begin(), groups.end(), gid) != groups.end(); };
    if (list.empty()) {
        const int rights = inGroups(file.st_gid) ? int(file.st_mode >> 3) & 7 : int(file.st_mode) & 7;
        return has(rights);
    }
    int mask = 7, others = 0;
    for (const Entry& e : list) {
        if (e.tag == MaskEntry) mask = e.rights;
        if (e.tag == OthersEntry) others = e.rights;
    }
    for (const Entry& e : list)
        if (e.tag == UserEntry && e.id == uid) return has(e.rights & mask);
    bool member = false;
    for (const Entry& e : list) {
        const bool matches =
            (e.tag == OwningGroupEntry && inGroups(file.st_gid)) || (e.tag == GroupEntry && inGroups(gid_t(e.id)));
        if (!matches) continue;
        if (has(e.rights & mask)) return true;
        member = true;
    }
    return !member && has(others);
}

}  // namespace

bool UserMay(uid_t uid, const QByteArray& path, int access) {
    struct stat before {
    }, after{};
    if (path.isEmpty() || ::stat(path.constData(), &before) != 0) return false;
    if (uid == 0 || uid == before.st_uid) return true;
    const auto groups = groupsOf(uid);
    const auto list = accessListOf(path);
    if (!groups || !list || ::stat(path.constData(), &after) != 0 || !sameState(before, after)) return false;
    return granted(before, *list, uid, *groups, wantedRights(access));
}

QString UserName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

mode_t KeepGroup(int dir, const char* name, gid_t fileGroup, gid_t group, mode_t mode) {
    if (group == gid_t(-1) || fileGroup == group || (mode & S_IRWXG) == 0) return mode;
    return ::fchownat(dir, name, uid_t(-1), group, *name ? 0 : AT_EMPTY_PATH) == 0 ? mode : mode & ~mode_t(S_IRWXG);
}

}  // namespace velm

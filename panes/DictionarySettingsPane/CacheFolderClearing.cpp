/*
 * Finds the application's cache folder, checks that it lies inside the user's caches folder, and
 * empties a folder without removing the folder itself. SafeCacheFolder yields the folder and
 * EmptyFolder clears it, working through open descriptors instead of full paths. Failures are
 * thrown as long status codes; emptying stops at the first one, and what was deleted before it
 * stays deleted.
 */
#include "CacheFolderClearing.h"

#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/FailOSErr.h"
#include "MacToolboxLib/Folders.h"

#include "Files/Folders.h"
#include "Files/UnicodeNames.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

[[noreturn]] void ThrowErrno(int error)
{
    throw long(Files::StatusFromErrno(error));
}

// Empties the open folder `folder`; every name is taken relative to it, so nothing on the way
// can be swapped for a link that leads elsewhere.
void EmptyFolderAt(int folder)
{
    // closedir closes the descriptor it was given, so the listing gets a duplicate and `folder`
    // stays open for the deletions.
    const int listing = dup(folder);
    if (listing < 0)
        ThrowErrno(errno);
    DIR* dir = fdopendir(listing);
    if (!dir) {
        const int error = errno;
        close(listing);
        ThrowErrno(error);
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure; clearing errno first lets the two be
    // told apart.
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const int listError = errno;
    closedir(dir);
    if (listError)
        ThrowErrno(listError);

    // The names were gathered before anything is deleted, so removals cannot disturb the listing.
    // An entry that has vanished meanwhile (ENOENT) counts as done.
    for (const std::string& name : names) {
        struct stat info {};
        if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            ThrowErrno(errno);
        }
        if (S_ISDIR(info.st_mode)) {
            const int child = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                ThrowErrno(errno);
            try {
                EmptyFolderAt(child);
            } catch (...) {
                close(child);
                throw;
            }
            close(child);
            // AT_REMOVEDIR removes only an empty folder, so this follows the recursive call.
            if (unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                ThrowErrno(errno);
        } else if (unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
            ThrowErrno(errno);
        }
    }
}

}  // namespace

CFileSpec SafeCacheFolder()
{
    const TCLString name = GetApplicationName();
    // As a path component such a name would mean no folder of its own, the folder itself, its
    // parent or a nested path.
    if (name.empty() || name == u"." || name == u".." || name.find(u'/') != TCLString::npos)
        throw long(bdNamErr);

    CFileSpec caches;
    FailOSErr(FSFindFolder(kUserDomain, kCachedDataFolderType, kCreateFolder, &caches));
    const CFileSpec folder = GetCacheFolder();

    // Links are resolved on both sides before comparing; a path that does not exist comes back
    // empty.
    const QString root = QFileInfo(QString::fromStdString(caches.GetPath())).canonicalFilePath();
    const QString path = QFileInfo(QString::fromStdString(folder.GetPath())).canonicalFilePath();
    if (root.isEmpty() || path.isEmpty())
        throw long(fnfErr);
    // The added slash keeps "/home/u/.cache-old" from passing as inside "/home/u/.cache". A root
    // of "/" already ends in one.
    if (path == root || !path.startsWith(root == QLatin1String("/") ? root : root + QLatin1Char('/')))
        throw long(paramErr);
    return folder;
}

void EmptyFolder(const CFileSpec& folder)
{
    const std::string path = folder.GetPath();
    // O_NOFOLLOW makes the open fail when the last part of the path is a link.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        ThrowErrno(errno);
    try {
        EmptyFolderAt(fd);
    } catch (...) {
        close(fd);
        throw;
    }
    close(fd);
}

#include "Processes/Help.h"

#include "CarbonCore/MacErrors.h"
#include "Files/BundleFiles.h"
#include "Foundation/Bundle.h"
#include "Processes/LaunchServices.h"
#include "Processes/ProcessesInternal.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <mutex>

namespace {

constexpr std::uint64_t kMaxPageSize = 4 * 1024 * 1024;  // pages larger than this are not searched

std::mutex gBooksMutex;
QHash<QString, QString> gBookFolders;  // book name -> its folder

QString BookFolder(const QString& bookName)
{
    std::lock_guard lock(gBooksMutex);
    return gBookFolders.value(bookName);
}

// The book's HTML pages, in path order.
QStringList Pages(const QString& folder)
{
    QStringList pages;
    QDirIterator it(folder, {QStringLiteral("*.html"), QStringLiteral("*.htm")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        pages.append(it.next());
    std::sort(pages.begin(), pages.end());
    return pages;
}

QString PageText(const QString& page)
{
    std::string bytes;
    if (Files::ReadRegularFile(QFile::encodeName(page).toStdString(), kMaxPageSize, bytes) != noErr)
        return QString();
    return QString::fromStdString(bytes);
}

OSStatus OpenPage(const QString& page, const QString& anchor)
{
    QUrl url = QUrl::fromLocalFile(page);
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    return Processes::OpenWithSystemOpener(url);
}

}  // namespace

OSStatus AHRegisterHelpBook(const FSRef* appBundleRef)
{
    const QString path = Processes::Internal::PathOfRef(appBundleRef);
    if (path.isEmpty())
        return fnfErr;
    const auto bundle = Foundation::Bundle::BundleWithPath(path);
    if (!bundle)
        return fnfErr;
    const QString bookName = bundle->ObjectForInfoDictionaryKey(QStringLiteral("CFBundleHelpBookName")).toString();
    const QString folderName = bundle->InfoString(QStringLiteral("CFBundleHelpBookFolder"));
    if (bookName.isEmpty() || folderName.isEmpty())
        return fnfErr;
    const QString folder = bundle->PathForResource(folderName);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return fnfErr;
    std::lock_guard lock(gBooksMutex);
    gBookFolders.insert(bookName, QFileInfo(folder).canonicalFilePath());
    return noErr;
}

OSStatus AHGotoPage(const QString& bookName, const QString& path, const QString& anchor)
{
    const QString folder = BookFolder(bookName);
    if (folder.isEmpty())
        return fnfErr;
    // The page must lie inside the book, whatever ".." or links the path holds.
    const QString page = QFileInfo(QDir(folder).filePath(path)).canonicalFilePath();
    if (page.isEmpty())
        return fnfErr;
    if (!page.startsWith(folder + QLatin1Char('/')) && page != folder)
        return paramErr;
    if (!QFileInfo(page).isFile()) {
        // A folder opens at its index page.
        const QString index = page + QStringLiteral("/index.html");
        if (!QFileInfo(index).isFile())
            return fnfErr;
        return OpenPage(index, anchor);
    }
    return OpenPage(page, anchor);
}

OSStatus AHLookupAnchor(const QString& bookName, const QString& anchor)
{
    const QString folder = BookFolder(bookName);
    if (folder.isEmpty())
        return fnfErr;
    if (anchor.isEmpty())
        return paramErr;
    const QRegularExpression pattern(QStringLiteral("\\b(?:id|name)\\s*=\\s*[\"']%1[\"']")
                                         .arg(QRegularExpression::escape(anchor)));
    for (const QString& page : Pages(folder)) {
        if (pattern.match(PageText(page)).hasMatch())
            return OpenPage(page, anchor);
    }
    return fnfErr;
}

OSStatus AHSearch(const QString& bookName, const QString& query)
{
    const QString folder = BookFolder(bookName);
    if (folder.isEmpty())
        return fnfErr;
    if (query.trimmed().isEmpty())
        return paramErr;
    for (const QString& page : Pages(folder)) {
        if (PageText(page).contains(query.trimmed(), Qt::CaseInsensitive))
            return OpenPage(page, QString());
    }
    return fnfErr;
}

#include "FolderMenus/QVXFolderMenuNames.h"

#include "MenuKeys/QVXMenuItemAdditions.h"
#include "MenuKeys/QVXScriptKeyEquivalent.h"

#include "CarbonCore/TryOr.h"

#include <QKeySequence>

#include <climits>

QVXFolderMenuName QVXFolderMenuDisplayName(const QString& path)
{
    QString name = path.section(QLatin1Char('/'), -1);
    if (name.isEmpty())  // a folder path with a trailing slash
        name = path.section(QLatin1Char('/'), -2, -2);
    // The extension: what follows the last dot, when the dot neither starts nor ends the name.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && dot < name.size() - 1)
        name.truncate(dot);

    QVXFolderMenuName result;
    qsizetype digits = 0;
    while (digits < name.size() && name.at(digits).isDigit() && name.at(digits).unicode() < 0x80)
        ++digits;
    if (digits > 0 && digits < name.size() && name.at(digits) == QLatin1Char(')')) {
        bool ok = false;
        const qlonglong position = QStringView(name).left(digits).toLongLong(&ok);
        // A number too large for a position, or a name that is nothing but the prefix, stays
        // as it is.
        if (ok && position <= INT_MAX && digits + 1 < name.size()) {
            result.position = int(position);
            name.remove(0, digits + 1);
        }
    }
    qsizetype spaces = 0;
    while (spaces < name.size() && name.at(spaces) == QLatin1Char(' '))
        ++spaces;
    result.title = name.mid(spaces);
    return result;
}

bool QVXFolderMenuTitleIsSeparator(const QString& title)
{
    return title == QLatin1String("-") || title == QLatin1String("-***");
}

bool QVXFolderMenuItemLess(int positionA, const QString& titleA, int positionB, const QString& titleB)
{
    const bool hasA = positionA >= 0;
    const bool hasB = positionB >= 0;
    if (hasA != hasB)
        return hasA;
    if (hasA && positionA != positionB)
        return positionA < positionB;
    return QString::compare(titleA, titleB, Qt::CaseInsensitive) < 0;
}

AppKit::KeyEquivalent QVXFolderMenuKeyEquivalentForFile(const QString& path)
{
    // A damaged key resource leaves the file without a key.
    return TryOr(AppKit::KeyEquivalent{}, [&] { return QVX::ReadScriptKeyEquivalent(path); });
}

QString QVXFolderMenuKeyDisplayText(const AppKit::KeyEquivalent& key)
{
    return QVX::DisplayKeyEquivalent(key, false);
}

#include "MenuKeys/QVXFileMenuItem.h"

#include "MenuKeys/QVXMenuItemAdditions.h"
#include "MenuKeys/QVXScriptKeyEquivalent.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "Foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <limits>

using AppKit::KeyEquivalent;
using AppKit::MenuItem;

QVXFileMenuItem::QVXFileMenuItem(const QString& title, const QString& path, QObject* parent)
    : MenuItem(title, QVX::kFileMenuItemAction, {}, parent)
{
    setRepresentedObject(QVariantMap{{QStringLiteral("path"), path}});
}

QString QVXFileMenuItem::filePath(const MenuItem& item)
{
    return item.representedObject().toMap().value(QStringLiteral("path")).toString();
}

QString QVXFileMenuItem::displayNameFor(const QString& path, int& position, KeyEquivalent& keyEquivalent)
{
    QString name = QFileInfo(path).fileName();
    // The extension goes; a name that is only an extension (".hidden") stays as it is.
    if (const qsizetype dot = name.lastIndexOf(u'.'); dot > 0)
        name.truncate(dot);
    position = -1;
    keyEquivalent = KeyEquivalent{};
    if (!name.isEmpty()) {
        qsizetype digits = 0;
        qint64 number = 0;
        bool overflow = false;
        while (digits < name.size() && name.at(digits) >= u'0' && name.at(digits) <= u'9') {
            number = number * 10 + (name.at(digits).unicode() - u'0');
            if (number > std::numeric_limits<int>::max()) {
                overflow = true;
                number = 0;
            }
            ++digits;
        }
        // "12) Tidy" is item 12 named "Tidy"; a number too large for a position is just a name.
        if (digits < name.size() && name.at(digits) == u')' && !overflow) {
            position = int(number);
            name = name.mid(digits + 1);
        }
        qsizetype spaces = 0;
        while (spaces < name.size() && name.at(spaces) == u' ')
            ++spaces;
        name = name.mid(spaces);
    }
    keyEquivalent = QVX::ReadScriptKeyEquivalent(path);
    return name;
}

void QVXFileMenuItem::setFileKeyEquivalent(MenuItem* item, const QString& key, std::uint32_t mask)
{
    if (!item)
        return;
    const KeyEquivalent current = item->keyEquivalent();
    if (current.key == key && current.mask == mask)
        return;
    const KeyEquivalent wanted{key, mask};
    item->setKeyEquivalent(wanted);
    const QString path = filePath(*item);
    const OSStatus status = QVX::WriteScriptKeyEquivalent(path, wanted);
    if (status != noErr) {
        // The item shows what its file really holds, and the user learns why.
        item->setKeyEquivalent(QVX::ReadScriptKeyEquivalent(path));
        auto* alert = new AppKit::Alert(qApp);
        alert->setAlertStyle(AppKit::Alert::Style::Warning);
        alert->setMessageText(QCoreApplication::translate("QVXFileMenuItem", "The keystroke for “%1” could not be saved.")
                                  .arg(QFileInfo(path).fileName()));
        alert->setInformativeText(
            QCoreApplication::translate("QVXFileMenuItem", "The file could not be changed (error %1).").arg(status));
        alert->beginSheetModalForWindow(AppKit::App() ? AppKit::App()->keyWindow() : nullptr,
                                        [alert](int) { alert->deleteLater(); });
    }
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QVX::QVXFileMenuItemKeyEquivalentChanged, item);
}

#include "moc_QVXFileMenuItem.cpp"

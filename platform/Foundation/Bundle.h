#pragma once
// Bundles: folders such as "Name.app", "Name.component" or "Name.prefPane" that hold a
// program or plug-in with its information and resources:
//
//     Name.app/Contents/Info.plist            information dictionary (XML or binary)
//     Name.app/Contents/PkgInfo               package type and creator, 8 bytes (optional)
//     Name.app/Contents/MacOS/<executable>
//     Name.app/Contents/Resources/...         resources that are the same in every language
//     Name.app/Contents/Resources/de.lproj/   resources for one language, among them
//                                             "Localizable.strings" and "InfoPlist.strings"
//
// A folder without "Contents" is read as a flat bundle: its own Info.plist and Resources.
// Localised resources are looked for in the user's language (LC_ALL, LC_MESSAGES or LANG),
// then "en", "English", then "Base".

#include "CarbonCore/MacTypes.h"
#include "Foundation/StringsTable.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <mutex>

namespace Foundation {

class Bundle {
public:
    // The bundle at `path`, or null when `path` is not a folder. A folder without an
    // Info.plist is still a bundle (with an empty information dictionary).
    static std::shared_ptr<Bundle> BundleWithPath(const QString& path);

    // The running program's own bundle: whatever the program set, null until then.
    static std::shared_ptr<Bundle> MainBundle();
    static void SetMainBundle(std::shared_ptr<Bundle> bundle);

    QString BundlePath() const { return m_path; }
    QString ResourcesPath() const { return m_resourcesPath; }

    // The Info.plist dictionary as the file holds it (empty when there is none or it can't
    // be read).
    const QVariantMap& InfoDictionary() const { return Info(); }
    QVariant InfoValue(const QString& key) const { return Info().value(key); }

    // A value of the information dictionary, localised: the entry of the "InfoPlist" strings
    // table when it has one, else the Info.plist's own value.
    QVariant ObjectForInfoDictionaryKey(const QString& key) const;

    // Info.plist strings; empty when missing or not a string.
    QString Identifier() const { return InfoString("CFBundleIdentifier"); }
    QString Version() const { return InfoString("CFBundleVersion"); }
    QString ShortVersionString() const { return InfoString("CFBundleShortVersionString"); }
    QString ExecutableName() const { return InfoString("CFBundleExecutable"); }
    QString InfoString(const QString& key) const;

    // Contents/MacOS/<CFBundleExecutable>; empty when the bundle names no executable.
    QString ExecutablePath() const;

    // Package type and creator from Info.plist ("CFBundlePackageType", "CFBundleSignature"),
    // else from PkgInfo; '????' for what neither gives.
    void GetPackageInfo(OSType& type, OSType& creator) const;

    // The path of a resource (file or folder) named `name` with the extension `type` (none
    // when empty; a leading dot is ignored) in `subfolder` of the resources: first among the
    // resources common to all languages, then in the language folders in preference order.
    // Empty when there is none, or when a name, a subfolder or a link on the way (a linked
    // resources or language folder among them) leads out of the bundle.
    QString PathForResource(const QString& name, const QString& type = QString(),
                            const QString& subfolder = QString()) const;

    // An image resource: `name` as given when it has an extension that exists, else with
    // each of the usual image extensions.
    QString PathForImageResource(const QString& name) const;

    // The text of `key` in the strings table `table` ("Localizable" when empty). A missing
    // key gives `value` when that is not empty, else the key itself.
    QString LocalizedString(const QString& key, const QString& value = QString(),
                            const QString& table = QString()) const;

    // The bundle's language folders ("de.lproj", ...) in the order they are searched.
    const QStringList& LocalizationFolders() const;

    // Whether the item at `path` exists and, links resolved, lies inside this bundle.
    bool Contains(const QString& path) const;

    // A file of this bundle, read under the rule every reader of a bundle's files keeps
    // (Files/BundleFiles.h): inside the bundle, a regular file, at most `limit` bytes. fnfErr
    // when it is missing; any other refusal is also written to the system log.
    OSStatus ReadFile(const QString& path, quint64 limit, QByteArray& bytes) const;

    // The user's preferred languages, best first, ending with "en", "English" and "Base".
    static QStringList PreferredLanguages();

private:
    explicit Bundle(const QString& path);

    const StringsTable& Table(const QString& name) const;
    const QVariantMap& Info() const;

    QString m_path;
    QString m_contentsPath;
    QString m_resourcesPath;
    // Read on first use, from any thread.
    mutable std::once_flag m_infoOnce;
    mutable QVariantMap m_info;
    mutable std::once_flag m_foldersOnce;
    mutable QStringList m_localizationFolders;

    // Strings tables are read on first use; lookups may come from any thread.
    mutable std::mutex m_tablesMutex;
    mutable QHash<QString, std::shared_ptr<StringsTable>> m_tables;
};

}  // namespace Foundation

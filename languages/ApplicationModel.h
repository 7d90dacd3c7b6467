#pragma once
// ApplicationModel: the program's one model of the scripting world. This part holds the
// languages: one language object per installed OSA component that can compile and return
// source, kept up to date by the component scan, which also makes sure that a debugging
// component of the right version is registered. The languages are found by subtype, by
// component and by name; the lookups go through the list in order and also find languages
// whose component has gone (they stay in the list, marked invalid).
//
// The model also keeps the known applications: the applications and dictionary files whose
// dictionaries the user has looked at, persisted as alias records in the user defaults. An
// application moved to another folder is followed to its new place: by the alias record made
// when it joined, else by its bundle identifier and name among the installed applications. The
// same ordered map is the dictionary registry: every user of an application's dictionary gets
// the one copy loaded here (LoadDictionary reads it: from the bundle's sdef, the generated sdef
// cache, the AppleScript component's terminology, the file's resources or the file itself),
// reloaded when its file changes. The shared dictionary of the scripting additions lives here
// as well.
//
// There is one instance, gApplicationModel, built before main and destroyed at exit. The scan
// runs on the main thread; the lookups take no lock. Language objects are never destroyed, so
// the pointers callers hold stay good. The known-application and dictionary operations run on
// the main thread, where the progress panel and the alerts of the loader belong.

#include "languages/COSALanguage.h"

#include "dictionary/Dictionary.h"
#include "services/SmartPtr.h"

#include "MacToolboxLib/CFileSpec.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <functional>
#include <map>
#include <vector>

// Posted on the default notification centre when the set of known applications may have
// changed; its object is the one set with SetApplicationsChangedObject (the application
// controller), and it carries no user information.
inline const QString kAppModelApplicationsChanged = QStringLiteral("kAppModelApplicationsChanged");

class ApplicationModel {
public:
    using LanguageList = std::vector<COSALanguage*>;
    // Known application (or dictionary file) to its loaded dictionary, null until loaded.
    // Ordered by file identity; a key whose file has gone makes comparisons throw.
    using KnownApplicationMap = std::map<CFileSpec, aux::smart_ptr<Dictionary>>;
    // Makes the shared dictionary of the scripting additions and loads it, passing on the
    // flag; throws when it cannot.
    using ScriptingAdditionsFactory = std::function<Dictionary*(bool interactive)>;

    ApplicationModel();
    ApplicationModel(const ApplicationModel&) = delete;
    ApplicationModel& operator=(const ApplicationModel&) = delete;
    virtual ~ApplicationModel();

    // The first language of that subtype, component or name (compared upper-cased), or null.
    virtual COSALanguage* GetLanguage(OSType languageID);
    virtual COSALanguage* GetLanguage(Component component);
    virtual COSALanguage* GetLanguage(const TCLString& name);
    // The position of that language in the list, or its end.
    virtual LanguageList::iterator FindLanguage(OSType languageID);
    virtual LanguageList::iterator FindLanguage(Component component);
    virtual LanguageList::iterator FindLanguage(const TCLString& name);

    // The languages in the order of the last scan (those of vanished components last).
    const LanguageList& GetLanguages() const { return mLanguages; }

    // Brings the languages up to date with the registered components, unless the Component
    // Manager's list has not changed since the last scan. Ends the application, through the
    // missing-component alert, when no debugging component of the right version can be
    // registered (the scan itself returns normally). Throws only when it cannot start.
    void ScanOSAComponents();

    // Where the scan takes the version of the AppleScript component from: by default the
    // process-wide AppleScript instance (GetAppleScriptComponent).
    void SetAppleScriptVersionSource(std::function<SInt32()> source);

    // --- Known applications ------------------------------------------------------------------

    // The persisted form: one data item (the bytes of an alias record, followed by the
    // application's bundle identifier and name when they are known) per known application, in
    // registry order. One that has gone from its place is saved as it was when it joined; one
    // whose alias cannot be made is left out.
    QVariantList SaveKnownApplications() const;
    // Adds the applications of a persisted list, an item whose alias record no longer reaches
    // it found by its bundle identifier and name among the installed applications. Items that
    // are no data, are found neither way or lie in the Trash are skipped. An empty list changes nothing and posts nothing; any other
    // posts the change notification, even when every item was skipped.
    void LoadKnownApplications(const QVariantList& items);
    // Adds the files not known yet (known ones keep their dictionary); posts once when one
    // was added.
    void AddKnownApplications(const std::vector<CFileSpec>& applications);
    // Removes the application and lets go of its dictionary; posts when it was known.
    void ForgetKnownApplication(const CFileSpec& application);
    // Removes every application; always posts.
    void ForgetAllKnownApplications();
    // The registry in its order (main thread). An application that has moved is followed to
    // its new place first (posting the change notification); one that has gone stays, to be
    // listed as missing and forgotten.
    const KnownApplicationMap& GetKnownApplications();

    // --- The dictionary registry ---------------------------------------------------------------

    // True when the file has a loaded dictionary whose file has not changed since it was read.
    // A comparison failure (a registered file has gone) is thrown as `long`.
    bool IsDictionaryLoaded(const CFileSpec& file);
    // The file's dictionary, shared with every other caller, loaded when it is not loaded yet
    // and loaded again when its file changed. Null when it cannot be loaded (the two flags go
    // to LoadDictionary). A file not registered yet becomes a known application. Every look-up
    // first drops the registered files that have gone, and says so with the change notice.
    aux::smart_ptr<Dictionary> GetDictionary(const CFileSpec& file, bool showAlerts,
                                             bool throwOnFailure);
    // The shared dictionary of all installed scripting additions, made again when it changed;
    // null when it cannot be made (the next call tries again).
    aux::smart_ptr<Dictionary> GetScriptingAdditionsDictionary(bool interactive);
    // Where that dictionary comes from: the dictionary viewer installs its maker; without one
    // there is none.
    void SetScriptingAdditionsFactory(ScriptingAdditionsFactory factory);
    // The object the change notification is posted with (the application controller).
    void SetApplicationsChangedObject(const void* object);

    // --- Loading ---------------------------------------------------------------------------------

    // A new dictionary of the file (the caller owns it). A failure is shown in an alert when
    // `showAlerts` is set, then thrown when `throwOnFailure` is set (a `long` code, or the
    // exception that ended the load) or else answered with null; Stop in the progress panel
    // ends the load without an alert (-128). Failing to read the file's type is thrown
    // whatever the flags. `useCache` lets the generated sdef cache be read.
    Dictionary* LoadDictionary(const CFileSpec& file, bool showAlerts, bool throwOnFailure,
                               bool useCache);

    // True when the generated sdef cache is switched on and holds a current file for the
    // application. Never throws.
    bool MakeSDEFCacheSpec(const CFileSpec& application) const;

private:
    SInt32 AppleScriptVersion() const;
    void PostApplicationsChanged() const;
    // Follows the applications that have moved, then drops every entry whose file has gone
    // (with its dictionary); whether it changed the registry.
    bool RebuildKnownApplications();
    // Re-registers each application whose file has gone but is found elsewhere at its new
    // place, its dictionary to be loaded afresh from there; whether one moved.
    bool FollowMovedApplications();
    // Keeps what finds the application again once it has moved.
    void NoteWhereabouts(const CFileSpec& application);
    // Where a known application was when it joined: its alias record, its bundle identifier
    // and its file's name.
    struct Whereabouts {
        QByteArray alias;
        QString bundleID;
        QString name;
    };
    // The dictionaries the registry still holds at exit are not let go: the share counts may
    // already be gone by then. So the registry lives apart from the model.
    struct Registry {
        KnownApplicationMap mKnownApplications;
        // By the bytes of the registered reference, which stay as they were once its file has
        // gone (comparing such references throws).
        std::map<QByteArray, Whereabouts> mWhereabouts;
        aux::smart_ptr<Dictionary> mScriptingAdditions;
    };

    long mComponentListSeed = -1;
    LanguageList mLanguages;
    std::function<SInt32()> mAppleScriptVersionSource;
    Registry* mRegistry;
    ScriptingAdditionsFactory mScriptingAdditionsFactory;
    const void* mApplicationsChangedObject = nullptr;
};

extern ApplicationModel gApplicationModel;

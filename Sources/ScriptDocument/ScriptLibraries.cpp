#include "ScriptDocument/ScriptLibraries.h"

#include "ScriptDocument/ScriptDocumentBase.h"

#include "ScriptDocument/LibrariesSheetController.h"
#include "ScriptDocument/LibraryDuplicatesSheetController.h"
#include "ScriptDocument/LibraryItem.h"
#include "ScriptDocument/SavePanelAccessory.h"
#include "ScriptDocument/ScriptDocumentFile.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/ScriptSavingSupport.h"

#include "Application/MainController.h"
#include "storage/ScriptFileIO.h"

#include "services/ErrorAlert.h"
#include "services/OSALock.h"
#include "services/SProgressDialog.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/COSAID.h"
#include "MacToolboxLib/FailOSErr.h"
#include "MacToolboxLib/FileIdentity.h"

#include "AppKit/DocumentController.h"
#include "AppKit/FilePanel.h"
#include "AppKit/Sheets.h"
#include "AppleEvents/AEDataModel.h"
#include "CarbonCore/MacErrors.h"
#include "Files/Resources.h"
#include "Foundation/Bundle.h"
#include "Foundation/UserDefaults.h"
#include "OSA/OSA.h"

#include <QApplication>
#include <QMenu>
#include <QScopedValueRollback>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// What a compile answers when the user refused the names a library defines twice.
constexpr OSAError kDuplicatesRefusedErr = -30009;

QString Text(const QString& key, const char* english)
{
    const QString fallback = QString::fromUtf8(english);
    if (const auto bundle = Foundation::Bundle::MainBundle())
        return bundle->LocalizedString(key, fallback, QStringLiteral("Application"));
    return fallback;
}

// A Boolean user default that is on unless the user turned it off.
bool DefaultOn(const QString& key)
{
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    return defaults.objectForKey(key).isValid() ? defaults.boolForKey(key) : true;
}

QString DisplayName(const CFileSpec& file)
{
    return QString::fromStdU16String(file.GetDisplayName());
}

bool SameFile(const CFileSpec& a, const CFileSpec& b)
{
    return FSCompareFSRefs(&a, &b) == noErr;
}

// A name list's items as text, in the component's order.
QStringList Names(const AEDescList& list)
{
    long count = 0;
    FailOSErr(AECountItems(&list, &count));
    QStringList names;
    for (long i = 1; i <= count; ++i) {
        CAEDesc item;
        AEKeyword keyword = 0;
        FailOSErr(AEGetNthDesc(&list, i, typeUnicodeText, &keyword, &item));
        const Size size = AEGetDescDataSize(&item);
        std::u16string text(size_t(size) / sizeof(char16_t), u'\0');
        FailOSErr(AEGetDescData(&item, text.data(), size));
        names << QString::fromStdU16String(text);
    }
    return names;
}

// Names that begin with three underscores are the library's own business.
bool IsPrivateName(const QString& name)
{
    return name.size() > 3 && name.startsWith(QStringLiteral("___"));
}

void MakeNameDesc(const QString& name, CAEDesc& desc)
{
    desc.Free();
    const std::u16string text = name.toStdU16String();
    FailOSErr(AECreateDesc(typeUnicodeText, text.data(), Size(text.size() * sizeof(char16_t)), &desc));
}

// A script ID the merge disposes of whatever happens.
struct TemporaryID {
    ComponentInstance component;
    OSAID id = kOSANullScript;
    ~TemporaryID()
    {
        if (id != kOSANullScript)
            OSADispose(component, id);
    }
};

// The script of a library file for reading: from the open document that has it, compiled
// first, or else read from the file into a scratch document of the component.
struct LibraryScript {
    ScriptDocumentBase* openDocument = nullptr;
    std::unique_ptr<ComponentScriptDocument> file;
};


}  // namespace

ScriptLibraries::ScriptLibraries(ScriptDocumentBase& document) : QObject(&document), m_document(document) {}

// --- The list ----------------------------------------------------------------------------------------------

void ScriptLibraries::setLibraries(const QList<std::shared_ptr<LibraryItem>>& libraries)
{
    m_libraries = libraries;
    m_document.m_compiled = false;
    m_document.makeDirty();
    m_document.runControl().setState(kStateRefresh);
}

void ScriptLibraries::addLibrary(const CFileSpec& file, int relativeTo)
{
    for (const auto& library : m_libraries) {
        try {
            if (SameFile(library->fileSpec(), file))
                return;
        } catch (long) {
        }
    }
    auto list = m_libraries;
    list.append(std::make_shared<LibraryItem>(file, relativeTo, &m_document));
    setLibraries(list);
}

QList<LibraryReference> ScriptLibraries::libraryReferences() const
{
    QList<LibraryReference> references;
    for (const auto& library : m_libraries)
        references.append({library->aliasRecord(), library->relativeTo()});
    return references;
}

void ScriptLibraries::takeLibrariesFromFile(const QList<LibraryReference>& references)
{
    QList<std::shared_ptr<LibraryItem>> libraries;
    for (const LibraryReference& reference : references) {
        // A record the alias layer refuses is dropped; the rest of the list stands.
        try {
            libraries.append(std::make_shared<LibraryItem>(reference.alias, reference.relativeTo, &m_document));
        } catch (long) {
        }
    }
    m_libraries = libraries;
}

void ScriptLibraries::fillLibrariesMenu(QMenu* menu)
{
    menu->clear();
    for (const auto& library : m_libraries) {
        QAction* item = menu->addAction(library->displayPath());
        std::weak_ptr<LibraryItem> weak = library;
        connect(item, &QAction::triggered, this, [weak] {
            const auto library = weak.lock();
            if (!library)
                return;
            try {
                QString error;
                AppKit::DocumentController::shared()->openDocumentWithContentsOfURL(library->fileSpec().GetURL(), true,
                                                                                    &error);
            } catch (long status) {
                ShowErrorAlert(QCoreApplication::translate("LibrariesView", "Cannot Open Library"), status, nullptr);
            }
        });
    }
    if (!m_libraries.isEmpty())
        menu->addSeparator();
    QMenu* support = menu->addMenu(Text(QStringLiteral("ApplicationSupportLibraries"), "Application Support Libraries"));
    QPointer<ScriptLibraries> self(this);
    LibrariesSheetController::updateSystemLibraryMenu(support, m_libraries, [self](const QUrl& url) {
        if (!self)
            return;
        try {
            self->addLibrary(CFileSpec(url), LibraryItem::kApplicationSupport);
        } catch (long) {
            QApplication::beep();
        }
    });
    QAction* edit = menu->addAction(Text(QStringLiteral("EditLibraries"), "Edit Libraries…"));
    connect(edit, &QAction::triggered, this, [this] { m_document.doShowLibraries(&m_document); });
}


// --- Merging into a compile --------------------------------------------------------------------------------

OSAError ScriptLibraries::mergeLibraries()
{
    if (m_libraries.isEmpty())
        return noErr;
    const SOSAThreadLocker locker;
    DuplicateList duplicates;
    try {
        SProgressDialog progress(m_document.m_model->component().GetComponent(), 0);
        progress.SetMessage1(Text(QStringLiteral("CompilingLibrariesStatus"), "Compiling libraries…"));
        const QScopedValueRollback merging(m_merging, true);
        for (const auto& library : m_libraries)
            mergeLibrary(*library, duplicates, progress);
    } catch (long status) {
        m_document.m_model->HandleCompileError(status);
        return OSAError(status);
    }
    if (!duplicates.empty() && DefaultOn(QStringLiteral("PrefWarnDuplicateLibraries"))) {
        const bool accepted = LibraryDuplicatesSheetController::showPaneForDocument(&m_document, duplicates);
        m_document.makeKeyAndOrderFront();
        if (!accepted) {
            m_document.m_model->HandleCompileError(kDuplicatesRefusedErr);
            return kDuplicatesRefusedErr;
        }
    }
    return noErr;
}

void ScriptLibraries::mergeLibrary(const LibraryItem& library, DuplicateList& duplicates, SProgressDialog& progress)
{
    const ComponentInstance component = m_document.m_model->component().GetComponent();
    const OSAID script = m_document.m_model->scriptID();
    const CFileSpec file = library.fileSpec();
    progress.SetMessage2(Text(QStringLiteral("CopyingLibraryStatus"), "Copying %1…").arg(DisplayName(file)));
    progress.FailIfInterrupted();

    // The library's compiled script in this document's component instance.
    COSAID loaded(component);
    if (ScriptDocumentBase* open = gMainController ? gMainController->findOpenScriptWithSpec(file) : nullptr;
        open && open != &m_document) {
        // A library whose own compile is merging its libraries has come round to itself
        // through scripts that use each other: its source is compiled already, and it lends
        // its script as it stands. Asking it to compile again would refuse, as it is not done.
        if (!open->scriptLibraries().isMerging() && !open->ensureCompiled(true, false)) {
            giveUpTelling(errOSAScriptError,
                          Text(QStringLiteral("CannotCompileLibrary"), "The library could not be compiled."),
                          Text(QStringLiteral("CannotCompileLibraryMessage"),
                               "Fix the errors of the library “%1” and try again.")
                              .arg(DisplayName(file)));
        }
        CAEDesc data;
        open->saving().compiledScriptData(data, kOSAModePreventGetSource);
        loaded.Load(&data, kOSAModeNull);
    } else {
        ComponentScriptDocument read(component);
        ReadScriptFile(file, read, false);
        read.compile();
        CAEDesc data;
        read.storeScript(data, true);
        loaded.Load(&data, kOSAModeNull);
    }
    const OSAID source = loaded.GetOSAID();

    // Properties, from the last the component lists to the first.
    CAEDesc names;
    FailOSErr(OSAGetPropertyNames(component, kOSAModeNull, source, &names));
    const QStringList properties = Names(names);
    for (auto it = properties.crbegin(); it != properties.crend(); ++it) {
        progress.FailIfInterrupted();
        const QString& name = *it;
        if (IsPrivateName(name))
            continue;
        CAEDesc nameDesc;
        MakeNameDesc(name, nameDesc);
        TemporaryID existing{component};
        OSAError status = OSAGetProperty(component, kOSAModeNull, script, &nameDesc, &existing.id);
        if (status == paramErr) {
            // A name that is no plain identifier is asked for between bars.
            if (name.size() > 253)
                throw long(paramErr);
            MakeNameDesc(QLatin1Char('|') + name + QLatin1Char('|'), nameDesc);
            status = OSAGetProperty(component, kOSAModeNull, script, &nameDesc, &existing.id);
        }
        if (status == noErr) {
            duplicates.push_back(std::make_shared<DuplicateRec>(DuplicateRec{name, std::make_shared<CFileSpec>(file), false}));
        } else if (status == errOSAScriptError) {
            TemporaryID value{component};
            FailOSErr(OSAGetProperty(component, kOSAModeNull, source, &nameDesc, &value.id));
            FailOSErr(OSASetProperty(component, kOSAModeAugmentContext, script, &nameDesc, value.id));
        } else {
            throw long(status);
        }
    }

    // Handlers, the same way (their names get no second try between bars).
    names.Free();
    FailOSErr(OSAGetHandlerNames(component, kOSAModeNull, source, &names));
    const QStringList handlers = Names(names);
    for (auto it = handlers.crbegin(); it != handlers.crend(); ++it) {
        progress.FailIfInterrupted();
        const QString& name = *it;
        if (IsPrivateName(name))
            continue;
        CAEDesc nameDesc;
        MakeNameDesc(name, nameDesc);
        TemporaryID existing{component};
        const OSAError status = OSAGetHandler(component, kOSAModeNull, script, &nameDesc, &existing.id);
        if (status == noErr) {
            duplicates.push_back(std::make_shared<DuplicateRec>(DuplicateRec{name, std::make_shared<CFileSpec>(file), true}));
        } else if (status == errOSAScriptError) {
            TemporaryID handler{component};
            FailOSErr(OSAGetHandler(component, kOSAModeNull, source, &nameDesc, &handler.id));
            FailOSErr(OSASetHandler(component, kOSAModeAugmentContext, script, &nameDesc, handler.id));
        } else {
            throw long(status);
        }
    }
}

// --- The flattened export ----------------------------------------------------------------------------------

// The line end the component prints with: pieces joined with it keep text that is already in
// printed form (as saved sources are) printed, and the component compiles such text once
// rather than compiling it and then its printing again.
static const QLatin1Char kFlattenedLineEnd('\n');

QString ScriptLibraries::flattenLibrary(const CFileSpec& library, std::set<FileIdentity>& filesSeen)
{
    const QString name = DisplayName(library);
    const SOSAThreadLocker locker;
    SProgressDialog progress(Text(QStringLiteral("FlattenScript"), "Flatten Script"));
    progress.SetMessage1(Text(QStringLiteral("ReadingLibrariesStatus"), "Reading libraries…"));
    progress.SetMessage2(name);
    progress.FailIfInterrupted();

    QString source;
    std::vector<CFileSpec> uses;
    ScriptDocumentBase* open = gMainController ? gMainController->findOpenScriptWithSpec(library) : nullptr;
    if (open && open != &m_document) {
        if (!open->ensureCompiled(true, false)) {
            giveUpTelling(errOSAScriptError,
                          Text(QStringLiteral("CannotCompileLibrary"), "The library could not be compiled."),
                          Text(QStringLiteral("CannotCompileLibraryMessage"),
                               "Fix the errors of the library “%1” and try again.")
                              .arg(name));
        }
        source = open->sourceString();
        for (const auto& item : open->libraries())
            uses.push_back(item->fileSpec());
    } else {
        ComponentScriptDocument read(m_document.m_model->component().GetComponent());
        ReadScriptFile(library, read, false);
        source = read.sourceString();
        // The library's own list is anchored at the library's file, not at this document.
        const QString libraryPath = QString::fromStdString(library.GetPath());
        for (const LibraryReference& reference : read.settings.libraries.value_or(QList<LibraryReference>{})) {
            LibraryItem item(reference.alias, reference.relativeTo, nullptr);
            item.setOwnerFile(libraryPath);
            uses.push_back(item.fileSpec());
        }
    }
    QString text = QStringLiteral("--\t") + name + kFlattenedLineEnd + source + kFlattenedLineEnd;
    for (const CFileSpec& used : uses)
        if (filesSeen.insert(IdentityOf(used)).second)
            text += flattenLibrary(used, filesSeen);
    return text;
}

QString ScriptLibraries::flattenedText()
{
    // Each library file is looked at several times (its name, its kind, its reader): one
    // picture of each serves them all.
    const Files::ResourceMapReadScope oneRead;
    // Files are told apart by identity, looked up once per file: comparing file references
    // would look both items up again at every comparison.
    std::set<FileIdentity> filesSeen;
    std::optional<CFileSpec> ownFile;
    if (!m_document.fileName().isEmpty()) {
        ownFile = FileSpecOfPath(m_document.fileName());
        filesSeen.insert(IdentityOf(*ownFile));
    }

    const SOSAThreadLocker locker;
    SProgressDialog progress(Text(QStringLiteral("FlattenScript"), "Flatten Script"));

    QString combined;
    if (ownFile)
        combined += QStringLiteral("--\t") + DisplayName(*ownFile) + kFlattenedLineEnd;
    const qsizetype librariesAt = combined.size();
    combined += QStringLiteral("--\tMain Script") + kFlattenedLineEnd + m_document.sourceString() + kFlattenedLineEnd;

    progress.SetMessage1(Text(QStringLiteral("ReadingLibrariesStatus"), "Reading libraries…"));
    progress.FailIfInterrupted();
    QString librariesText;
    for (const auto& library : m_libraries) {
        try {
            const CFileSpec file = library->fileSpec();
            // A library an earlier one already brought in is not written twice.
            if (!filesSeen.insert(IdentityOf(file)).second)
                continue;
            librariesText += flattenLibrary(file, filesSeen);
        } catch (long status) {
            if (status == userCanceledErr)
                throw;
            if (status == fnfErr || status == dirNFErr)
                giveUpTelling(status, Text(QStringLiteral("CannotFindLibrary"), "A library could not be found."),
                              Text(QStringLiteral("CannotFindLibraryMessage"), "The library “%1” could not be found.")
                                  .arg(library->storedName()));
            const QString title = Text(QStringLiteral("CannotCompileLibrary"), "The library could not be compiled.");
            ShowErrorAlert(title, status, m_document.windowForSheet());
            m_toldFailure = {status, title};
            throw long(userCanceledErr);
        }
    }
    if (DefaultOn(QStringLiteral("PrefFlattenAtBeginning")))
        combined.insert(librariesAt, librariesText);
    else
        combined += librariesText;
    // The printing ends with a single line end, whatever blank lines the last piece left.
    while (combined.endsWith(QString(2, kFlattenedLineEnd)))
        combined.chop(1);
    return combined;
}

void ScriptLibraries::giveUpTelling(long status, const QString& title, const QString& message)
{
    ScriptSavingSupport::ShowCriticalSheet(m_document.windowForSheet(), title, message);
    m_toldFailure = {status, message};
    throw long(userCanceledErr);
}

#include "moc_ScriptLibraries.cpp"

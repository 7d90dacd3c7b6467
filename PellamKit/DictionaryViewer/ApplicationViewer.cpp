#include "PellamKit/DictionaryViewer/ApplicationViewer.h"

#include "AppKit/Exceptions.h"
#include "AppKit/Window.h"
#include "Files/Folders.h"
#include "Foundation/UserDefaults.h"
#include "dictionary/Dictionary.h"
#include "dictionary/SDEFClassEntry.h"
#include "dictionary/SDEFCommandEntry.h"
#include "dictionary/SDEFSuiteEntry.h"
#include "dictionary/SDEFTypedEntries.h"
#include "languages/ApplicationModel.h"
#include "services/ErrorAlert.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>
#include <QUrl>

namespace {

QString Text(const TCLString& text)
{
    return QString::fromStdU16String(text);
}

QTreeWidgetItem* AddRow(QTreeWidgetItem* parent, const QString& text)
{
    return new QTreeWidgetItem(parent, QStringList{text});
}

// One suite of the outline: commands, classes with their properties and elements,
// enumerations with their enumerators. Hidden entries are left out.
void AddSuite(QTreeWidget* outline, const SDEFDictionary::SuiteEntry& suite)
{
    auto* suiteRow = new QTreeWidgetItem(outline, QStringList{Text(suite.mName)});
    if (!suite.mCommands.empty()) {
        QTreeWidgetItem* commands = AddRow(suiteRow, QCoreApplication::translate("DictionaryViewer", "Commands"));
        for (const auto& [name, command] : suite.mCommands) {
            if (!command->mHidden)
                AddRow(commands, Text(command->mName));
        }
    }
    if (!suite.mClasses.empty()) {
        QTreeWidgetItem* classes = AddRow(suiteRow, QCoreApplication::translate("DictionaryViewer", "Classes"));
        for (const auto& [name, entry] : suite.mClasses) {
            if (entry->mHidden)
                continue;
            QTreeWidgetItem* classRow = AddRow(classes, Text(entry->mName));
            QTreeWidgetItem* properties = nullptr;
            for (const auto* property : entry->mProperties) {
                if (property->mHidden)
                    continue;
                if (!properties)
                    properties = AddRow(classRow, QCoreApplication::translate("DictionaryViewer", "properties"));
                AddRow(properties, Text(property->mName));
            }
            QTreeWidgetItem* elements = nullptr;
            for (const auto* element : entry->mElements) {
                if (element->mHidden)
                    continue;
                if (!elements)
                    elements = AddRow(classRow, QCoreApplication::translate("DictionaryViewer", "elements"));
                AddRow(elements, Text(element->mType));
            }
        }
    }
    if (!suite.mEnumerations.empty()) {
        QTreeWidgetItem* enumerations =
            AddRow(suiteRow, QCoreApplication::translate("DictionaryViewer", "Enumerations"));
        for (const auto& [name, enumeration] : suite.mEnumerations) {
            if (enumeration->mHidden)
                continue;
            QTreeWidgetItem* row = AddRow(enumerations, Text(enumeration->mName));
            for (const auto* enumerator : enumeration->mEnumerators) {
                if (!enumerator->mHidden)
                    AddRow(row, Text(enumerator->mName));
            }
        }
    }
}

// The application's name: its display name, without the extension of a bundle.
QString DisplayNameOf(const CFileSpec& file, const QString& path)
{
    QString name;
    try {
        name = Text(file.GetDisplayName());
    } catch (...) {
    }
    if (name.isEmpty())
        name = QFileInfo(path).fileName();
    const QString suffix = QFileInfo(path).suffix();
    if (QFileInfo(path).isDir() && !suffix.isEmpty() && name.endsWith(QLatin1Char('.') + suffix))
        name.chop(suffix.size() + 1);
    return name;
}

ScriptingAdditionsViewer* sAdditionsViewer = nullptr;

}  // namespace

// --- DictionaryViewer --------------------------------------------------------------------------

DictionaryViewer::DictionaryViewer(aux::smart_ptr<Dictionary> dictionary, QString title, QString autosaveName)
    : m_dictionary(std::move(dictionary)), m_title(std::move(title)), m_autosaveName(std::move(autosaveName))
{
}

DictionaryViewer::~DictionaryViewer() = default;

void DictionaryViewer::loadWindow()
{
    auto* window = new AppKit::Window;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(m_title);
    m_outline = new QTreeWidget(window);
    m_outline->setHeaderHidden(true);
    m_outline->setUniformRowHeights(true);
    if (m_dictionary) {
        for (const auto& [name, suite] : m_dictionary->GetSuites()) {
            if (!suite->mHidden)
                AddSuite(m_outline, *suite);
        }
    }
    for (int i = 0; i < m_outline->topLevelItemCount(); ++i)
        m_outline->topLevelItem(i)->setExpanded(true);
    window->setCentralWidget(m_outline);
    window->resize(560, 640);
    setWindow(window);
    if (!m_autosaveName.isEmpty())
        window->setFrameUsingName(m_autosaveName);
}

QTreeWidget* DictionaryViewer::outline()
{
    window();
    return m_outline;
}

void DictionaryViewer::saveState()
{
    if (auto* kitWindow = qobject_cast<AppKit::Window*>(isWindowLoaded() ? window() : nullptr);
        kitWindow && !m_autosaveName.isEmpty())
        kitWindow->saveFrameUsingName(m_autosaveName);
}

// --- ApplicationViewer -------------------------------------------------------------------------

ApplicationViewer::ApplicationViewer(aux::smart_ptr<Dictionary> dictionary, const CFileSpec& file, const QString& path)
    : DictionaryViewer(std::move(dictionary), DisplayNameOf(file, path), QStringLiteral("Dictionary ") + path),
      m_file(file), m_path(path)
{
}

ApplicationViewer* ApplicationViewer::withContentsOfFileSpec(const FSRef& fileRef)
{
    const CFileSpec file(fileRef);
    aux::smart_ptr<Dictionary> dictionary;
    try {
        // The loader explains a dictionary it cannot read in an alert of its own.
        dictionary = gApplicationModel.GetDictionary(file, true, false);
    } catch (long status) {
        ShowErrorAlert(QCoreApplication::translate("DictionaryViewer", "The dictionary cannot be read."), status, nullptr);
        return nullptr;
    } catch (...) {
        ShowErrorAlert(QCoreApplication::translate("DictionaryViewer", "The dictionary cannot be read."), -50, nullptr);
        return nullptr;
    }
    if (!dictionary)
        return nullptr;
    QString path;
    try {
        path = QString::fromStdString(file.GetPath());
    } catch (...) {
    }
    return new ApplicationViewer(dictionary, file, path);
}

ApplicationViewer* ApplicationViewer::withContentsOfFile(const QString& path)
{
    ApplicationViewer* viewer = nullptr;
    try {
        viewer = withContentsOfFileSpec(CFileSpec(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())));
    } catch (...) {
        viewer = nullptr;
    }
    if (!viewer)
        throw AppKit::Exception(QStringLiteral("NSAppKitIgnoredException"),
                                QCoreApplication::translate("DictionaryViewer", "The dictionary cannot be read."));
    viewer->m_path = path;
    return viewer;
}

void ApplicationViewer::cascadeWindowPosition()
{
    QWidget* shown = window();
    const QPoint corner = shown->frameGeometry().topLeft();
    shown->move(corner + QPoint(22, 22));
}

// --- ScriptingAdditionsViewer ------------------------------------------------------------------

namespace {

// The dictionary of every installed scripting addition: the sdef of each addition in the
// user's, the local and the system's ScriptingAdditions folders, read into one dictionary.
Dictionary* MakeScriptingAdditionsDictionary(bool)
{
    auto* dictionary = new Dictionary;
    for (const FSVolumeRefNum domain : {FSVolumeRefNum(kUserDomain), FSVolumeRefNum(kLocalDomain), FSVolumeRefNum(kSystemDomain)}) {
        FSRef folder;
        if (FSFindFolder(domain, kScriptingAdditionsFolderType, false, &folder) != noErr)
            continue;
        const QDir additions(QString::fromStdString(CFileSpec(folder).GetPath()));
        for (const QFileInfo& addition : additions.entryInfoList(QStringList{QStringLiteral("*.osax")}, QDir::Dirs | QDir::Files, QDir::Name)) {
            try {
                FSRef sdef;
                if (FindBundleSdef(CFileSpec(QUrl::fromLocalFile(addition.absoluteFilePath())), &sdef))
                    dictionary->Read(CFileSpec(sdef));
            } catch (...) {
                // An addition that cannot be read is left out.
            }
        }
    }
    return dictionary;
}

}  // namespace

ScriptingAdditionsViewer::ScriptingAdditionsViewer(aux::smart_ptr<Dictionary> dictionary)
    : DictionaryViewer(std::move(dictionary), QCoreApplication::translate("DictionaryViewer", "Scripting Additions"),
                       QStringLiteral("Dictionary Scripting Additions"))
{
}

ScriptingAdditionsViewer::~ScriptingAdditionsViewer()
{
    if (sAdditionsViewer == this)
        sAdditionsViewer = nullptr;
}

ScriptingAdditionsViewer* ScriptingAdditionsViewer::scriptingAdditionsViewer()
{
    if (sAdditionsViewer)
        return sAdditionsViewer;
    static const bool installed = [] {
        gApplicationModel.SetScriptingAdditionsFactory(MakeScriptingAdditionsDictionary);
        return true;
    }();
    (void)installed;
    aux::smart_ptr<Dictionary> dictionary = gApplicationModel.GetScriptingAdditionsDictionary(true);
    if (!dictionary)
        return nullptr;
    sAdditionsViewer = new ScriptingAdditionsViewer(dictionary);
    return sAdditionsViewer;
}

bool ScriptingAdditionsViewer::hasScriptingAdditionsViewer()
{
    return sAdditionsViewer != nullptr;
}

// Completion of a partial word of the script: the terms of the application its tell blocks
// address, of the installed scripting additions and of the language itself, and the names of
// the script's own handlers, properties and variables visible there.

#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "ScriptEditor/TOCModel.h"

#include "languages/ApplicationModel.h"

#include "dictionary/Dictionary.h"
#include "dictionary/SDEFEntries.h"

#include "MacToolboxLib/CFileSpec.h"

#include "CarbonCore/MacErrors.h"
#include "Files/Files.h"
#include "Files/Folders.h"

#include <QSet>

#include <algorithm>
#include <filesystem>

namespace {

// Names, descriptions off; suites, classes, events, commands, types, records, enumerations,
// synonyms; names that begin with the word.
constexpr UInt32 kCompletionSearch = 0x417f;

// The language's own terminology file in the system's AppleScript component.
CFileSpec LanguageTerminologyFile()
{
    std::filesystem::path path;
    try {
        path = Files::FolderPathForType(kSystemDomain, kComponentsFolderType);
    } catch (...) {
        throw long(memFullErr);  // no place to look in: as when no URL can be made
    }
    path /= "AppleScript.component/Contents/Resources/AppleScript.sdef";
    FSRef ref{};
    const std::string text = path.string();
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(text.c_str()), &ref, nullptr) != noErr)
        throw long(fnfErr);
    return CFileSpec(ref);
}

}  // namespace

QStringList TLOSAScriptModel::completionsForPartialWordRange(TLOSAScriptTextView* textView, NSRange range)
{
    if (range.length <= 0)
        return {};
    flushPendingEdit();
    if (range.location < 0 || range.location + range.length > long(mSource.size()))
        return {};
    const QString partial = mSource.mid(range.location, range.length);
    try {
        SDEFDictionary::SearchResults hits;
        const TCLString word = partial.toStdU16String();
        FSRef application{};
        if (textView && textView->tellContextApplicationFile(application)) {
            aux::smart_ptr<Dictionary> dictionary = gApplicationModel.GetDictionary(CFileSpec(application), true, true);
            if (!dictionary)
                return {};
            dictionary->Search(kCompletionSearch, word, hits);
        }
        // Without installed additions there is nothing of theirs to offer; the rest still is.
        if (aux::smart_ptr<Dictionary> additions = gApplicationModel.GetScriptingAdditionsDictionary(true))
            additions->Search(kCompletionSearch, word, hits);
        {
            aux::smart_ptr<Dictionary> language = gApplicationModel.GetDictionary(LanguageTerminologyFile(), true, true);
            if (!language)
                return {};
            language->Search(kCompletionSearch, word, hits);
        }

        QSet<QString> names;
        names.reserve(qsizetype(hits.size()));
        for (const auto& [entry, rank] : hits) {
            if (!entry || dynamic_cast<const SDEFDictionary::SuiteEntry*>(entry))
                continue;
            names.insert(QString::fromStdU16String(entry->mName));
        }
        if (TOCModel* toc = tocModel()) {
            std::vector<const TOCModel::TOCEntry*> visible;
            toc->GetVisibleEntries(SInt32(range.location), visible);
            const QString lower = partial.toLower();
            for (const TOCModel::TOCEntry* entry : visible) {
                // A handler's entry carries its parameters: the name is what comes before.
                QString name = QString::fromStdU16String(entry->name);
                const qsizetype parameters = name.indexOf(QLatin1Char('('));
                if (parameters > 0)
                    name = name.left(parameters).trimmed();
                if (name.toLower().startsWith(lower))
                    names.insert(name);
            }
        }
        QStringList sorted(names.begin(), names.end());
        std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
            const int order = a.compare(b, Qt::CaseInsensitive);
            return order != 0 ? order < 0 : a < b;
        });
        return sorted;
    } catch (...) {
        // A dictionary that cannot be loaded or the terminology file missing: no completions.
        return {};
    }
}

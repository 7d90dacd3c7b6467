#pragma once
// TOCModel: the table of contents of one script — its handlers, script objects, properties,
// globals, locals and marker comments — for the navigation bar's location, the completion's
// visible names and the table-of-contents menus. The script model owns one when its language
// has a table of contents. AppleScriptTOCModel reads AppleScript source without compiling it;
// it is brought up to date lazily: edits only lower the mark up to which the table is valid,
// and each question first rescans what is out of date.
//
// Menu items name their entry by the entry's id (a number) looked up in the live table, so an
// item that outlives a rescan selects nothing.

#include "ScriptEditor/TLOSAScriptModel.h"

#include "services/SmartPtr.h"

#include <QImage>
#include <QString>
#include <QVariant>

#include <string>
#include <vector>

class COSALanguage;
class QMenu;
class TLOSAScriptTextView;

namespace AppKit {
class MenuItem;
}

class TOCModel {
public:
    enum Kind : SInt32 {
        kMarker = 0,
        kGlobal = 1,
        kScriptObject = 2,
        kProperty = 3,
        kHandler = 4,
        kLocal = 5,
        kParameter = 6,
        kBlock = 7,
        kTellBlock = 8,
    };

    struct TOCEntry {
        TOCEntry* parent = nullptr;
        std::u16string name;
        SInt32 kind = kMarker;
        SInt32 start = 0;
        SInt32 end = 0;
        quint64 id = 0;   // unique in the process: what menu items name the entry by
        int GetDepth() const;
    };

    TOCModel(COSALanguage* language, TLOSAScriptModel* model);
    virtual ~TOCModel();

    virtual QImage GetKindImage(SInt32 kind) const;
    virtual QString GetLocationName(SInt32 offset, QImage* image) = 0;
    virtual void GetVisibleEntries(SInt32 offset, std::vector<const TOCEntry*>& list) = 0;
    // Fills the menu with items that send `action` to `target`; answers the current entry's item.
    virtual AppKit::MenuItem* BuildMenu(QMenu* menu, SInt32 location, const QString& action, QObject* target,
                                        bool showAll) = 0;
    virtual void SelectEntry(const QVariant& representedObject, TLOSAScriptTextView* textView) = 0;
    virtual void TextChanged(SInt32 location, SInt32 length) = 0;

    COSALanguage* language() const { return mLanguage; }
    TLOSAScriptModel* scriptModel() const { return mModel; }

    // "on " + name, "script " + name, ...; the qualified form joins the path by "'s " or " of "
    // as "PrefEditorTOCUsesDotSyntax" says.
    static QString Title(const TOCEntry& entry, bool qualified);
    // The names of the entry's listed ancestors and its own, outermost first (blocks left out).
    static std::vector<const TOCEntry*> Path(const TOCEntry& entry);

protected:
    COSALanguage* mLanguage;
    TLOSAScriptModel* mModel;
};

class AppleScriptTOCModel : public TOCModel {
public:
    AppleScriptTOCModel(COSALanguage* language, TLOSAScriptModel* model);
    ~AppleScriptTOCModel() override;

    QString GetLocationName(SInt32 offset, QImage* image) override;
    void GetVisibleEntries(SInt32 offset, std::vector<const TOCEntry*>& list) override;
    AppKit::MenuItem* BuildMenu(QMenu* menu, SInt32 location, const QString& action, QObject* target,
                                bool showAll) override;
    void SelectEntry(const QVariant& representedObject, TLOSAScriptTextView* textView) override;
    void TextChanged(SInt32 location, SInt32 length) override;

    // Brings the table up to date for questions up to `upTo`.
    void Update(SInt32 upTo);
    // The innermost handler, script object, property, global or marker holding the offset.
    const TOCEntry* FindEntry(SInt32 offset);
    // The live entry with the id; null when a rescan dropped it.
    const TOCEntry* EntryWithID(quint64 id) const;
    const std::vector<aux::smart_ptr<TOCEntry>>& Entries() const { return mEntries; }
    SInt32 ScannedTo() const { return mScannedTo; }

    // Scanning (reads the source one character at a time).
    TOCEntry* AddEntry(TOCEntry* parent, const std::u16string& name, SInt32 kind, SInt32 start, SInt32 end);

private:
    friend class AppleScriptTOCScanner;
    void Clear();

    SInt32 mScannedTo = 0;
    std::vector<aux::smart_ptr<TOCEntry>> mEntries;
};

// The sort orders of the menu's groups (exposed for tests).
bool TOCCompare1(const TOCModel::TOCEntry* a, const TOCModel::TOCEntry* b, bool sort);
bool TOCCompare2(const TOCModel::TOCEntry* a, const TOCModel::TOCEntry* b, bool sort);

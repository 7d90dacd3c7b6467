/*
 * Turns AppleScript source into a list of entries (handlers, script objects, properties,
 * variables, blocks, markers) and serves it as location titles, a variable list, a menu and a
 * selection. Scanning is lazy: Update runs the scanner over the text up to the wanted offset, and
 * the scanner adds what it finds to mEntries through AddEntry, ordered by start. mScannedTo says
 * how far that list holds; TextChanged pulls it back, and the lookups by offset and the menu call
 * Update first. A rescan throws the old entries away, so an entry pointer must not be kept across
 * an Update, and menu items carry ids instead.
 */
#include "ScriptEditor/TOCModel.h"

#include "ScriptEditor/TLOSAScriptGutterView.h"
#include "ScriptEditor/TLOSAScriptStrings.h"
#include "ScriptEditor/TLOSAScriptTextView.h"

#include "languages/AppleScriptScanning.h"

#include "AppKit/MainMenu.h"
#include "CocoaAdditions/QVXEventAdditions.h"
#include "Foundation/UserDefaults.h"
#include "MacToolboxLib/FinderOrder.h"
#include "MacToolboxLib/TextUtilities.h"

#include <QGuiApplication>
#include <QHash>
#include <QMenu>

#include <algorithm>
#include <atomic>

namespace {

// Shared by the models and never set back, so an id left over from an earlier scan matches no
// newer entry.
std::atomic<quint64> sNextEntryID{1};

QString KindPrefix(SInt32 kind)
{
    // Kinds without a case, such as markers and blocks, get no prefix. Locals and parameters share
    // one; Title tells them apart with a suffix.
    switch (kind) {
    case TOCModel::kGlobal: return QStringLiteral("global ");
    case TOCModel::kScriptObject: return QStringLiteral("script ");
    case TOCModel::kProperty: return QStringLiteral("property ");
    case TOCModel::kHandler: return QStringLiteral("on ");
    case TOCModel::kLocal:
    case TOCModel::kParameter: return QStringLiteral("local ");
    default: return {};
    }
}

bool DotSyntax()
{
    // The preference is read anew for each title, so a change shows in the next title built.
    return Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefEditorTOCUsesDotSyntax"));
}

}  // namespace

// --- Entries and titles ------------------------------------------------------------------------------------

int TOCModel::TOCEntry::GetDepth() const
{
    // Blocks count here too, unlike in Path. A handler in a top-level tell block has depth 1 but a
    // path of one part, so the menu indents it and still treats it as top level.
    int depth = 0;
    for (const TOCEntry* up = parent; up; up = up->parent)
        ++depth;
    return depth;
}

TOCModel::TOCModel(COSALanguage* language, TLOSAScriptModel* model) : mLanguage(language), mModel(model) {}

TOCModel::~TOCModel() = default;

QImage TOCModel::GetKindImage(SInt32 kind) const
{
    // A kind without a picture gives a null image, which BuildMenu checks for before it sets an
    // icon.
    switch (kind) {
    case kMarker: return TLOSAScriptGutterView::image(QStringLiteral("TLMarker"));
    case kGlobal: return TLOSAScriptGutterView::image(QStringLiteral("Global12x12"));
    case kScriptObject: return TLOSAScriptGutterView::image(QStringLiteral("Object12x12"));
    case kProperty: return TLOSAScriptGutterView::image(QStringLiteral("Property12x12"));
    case kHandler: return TLOSAScriptGutterView::image(QStringLiteral("Function12x12"));
    case kLocal:
    case kParameter: return TLOSAScriptGutterView::image(QStringLiteral("Local12x12"));
    default: return {};
    }
}

std::vector<const TOCModel::TOCEntry*> TOCModel::Path(const TOCEntry& entry)
{
    // Collected from the entry outwards, then reversed, so the outermost container comes first.
    // The enclosing blocks are left out, but the entry itself is kept even when it is a block, so
    // the path is never empty.
    std::vector<const TOCEntry*> path;
    for (const TOCEntry* up = &entry; up; up = up->parent)
        if (up == &entry || (up->kind != kBlock && up->kind != kTellBlock))
            path.push_back(up);
    std::reverse(path.begin(), path.end());
    return path;
}

QString TOCModel::Title(const TOCEntry& entry, bool qualified)
{
    QString name;
    if (!qualified) {
        name = QString::fromStdU16String(entry.name);
    } else {
        // For a handler "run" in a script object "Helper" the names are "Helper", "run". Dot
        // syntax joins them to "Helper's run"; otherwise they are turned round to "run of Helper".
        // The prefix then goes before the whole: "on run of Helper".
        const std::vector<const TOCEntry*> path = Path(entry);
        QStringList names;
        for (const TOCEntry* part : path)
            names.append(QString::fromStdU16String(part->name));
        if (DotSyntax()) {
            name = names.join(QStringLiteral("'s "));
        } else {
            std::reverse(names.begin(), names.end());
            name = names.join(QStringLiteral(" of "));
        }
    }
    QString title = KindPrefix(entry.kind) + name;
    if (entry.kind == kParameter)
        title += QStringLiteral(" (parameter)");
    return title;
}

// --- Sorting ---------------------------------------------------------------------------------------------------

bool TOCCompare1(const TOCModel::TOCEntry* a, const TOCModel::TOCEntry* b, bool sort)
{
    if (!sort)
        return false;   // a stable sort keeps the source order
    // The paths are compared from the outermost container inwards, so that entries stay grouped
    // under the container they belong to instead of being sorted by their own names alone.
    const auto pa = TOCModel::Path(*a);
    const auto pb = TOCModel::Path(*b);
    const std::size_t common = std::min(pa.size(), pb.size());
    for (std::size_t i = 0; i < common; ++i) {
        // The same object on both sides is a container the two entries share, which decides
        // nothing.
        if (pa[i] == pb[i])
            continue;
        if (pa[i]->kind != pb[i]->kind)
            return pa[i]->kind < pb[i]->kind;
        // Names that differ only in case count as equal here, and the next level decides.
        const std::u16string la = ToLowercase(pa[i]->name);
        const std::u16string lb = ToLowercase(pb[i]->name);
        if (la != lb)
            return la < lb;
    }
    // Here one path matches the start of the other, so the shorter goes first: a script object
    // comes before its own handlers.
    return pa.size() < pb.size();
}

bool TOCCompare2(const TOCModel::TOCEntry* a, const TOCModel::TOCEntry* b, bool sort)
{
    // The kind comes first even when no sorting by name is wanted; only within one kind does the
    // position in the source or the name decide.
    if (a->kind != b->kind)
        return a->kind < b->kind;
    if (!sort)
        return a->start < b->start;
    if (const int byName = CompareLikeTheFinder(a->name, b->name))
        return byName < 0;
    // Entries with equal names are told apart by their qualified titles, which include the
    // containers.
    return CompareLikeTheFinder(TOCModel::Title(*a, true), TOCModel::Title(*b, true)) < 0;
}

// --- The AppleScript scanner ------------------------------------------------------------------------------------

class AppleScriptTOCScanner {
public:
    AppleScriptTOCScanner(AppleScriptTOCModel& model, SourceText source) : mModel(model), mSource(source) {}

    void ScanBlock(SInt32 limit, SInt32& pos, TOCModel::TOCEntry* parent);

private:
    using Entry = TOCModel::TOCEntry;
    // Outside the text this answers 0, so a look ahead such as At(pos + 1) needs no check of its
    // own. The bound is the whole source, not the limit of the current scan.
    char16_t At(SInt32 pos) const { return pos >= 0 && pos < SInt32(mSource.size()) ? mSource[pos] : 0; }
    SInt32 Length() const { return SInt32(mSource.size()); }
    void SkipComments(SInt32 limit, SInt32& pos);
    void AfterCommentStart(SInt32 limit, SInt32& pos);
    void SkipBlockComment(SInt32& pos);
    void ReadMarker(SInt32 limit, SInt32& pos, bool inBlockComment);
    void SkipStatement(SInt32 limit, SInt32& pos);
    bool Keyword(SInt32 limit, SInt32& pos, const char* keyword) const
    {
        // Callers try several keywords in a row on the same pos, which counts on a failed match
        // leaving pos where it was.
        return MatchKeyword(mSource, limit, &pos, keyword);
    }
    Entry* Container(Entry* parent) const;

    AppleScriptTOCModel& mModel;
    SourceText mSource;
    int mDepth = 0;
};

void AppleScriptTOCScanner::SkipComments(SInt32 limit, SInt32& pos)
{
    // Stops at the first character that belongs to a statement, or at a line end, which is left
    // for the caller to see. Block comments and continuations may carry pos past the limit, so
    // callers compare pos with the limit again afterwards.
    while (pos < limit) {
        const char16_t c = At(pos);
        if (IsBlank(c)) {
            ++pos;
        } else if (c == u'#') {
            ++pos;
            AfterCommentStart(limit, pos);
            return;
        } else if (c == u'-') {
            // A single "-" is part of the statement, as is a "(" without "*" below; pos stays on
            // it.
            if (At(pos + 1) != u'-')
                return;
            pos += 2;
            AfterCommentStart(limit, pos);
            return;
        } else if (c == u'(') {
            if (At(pos + 1) != u'*')
                return;
            pos += 2;
            SkipBlockComment(pos);
        } else if (c == char16_t(0xAC)) {
            // A continuation: the next line goes on with the statement.
            while (pos < Length() && !IsLineEnd(At(pos)))
                ++pos;
            // CR LF is one line end. Passing only the CR would leave the LF to end the statement
            // that the continuation is meant to carry on.
            if (At(pos) == u'\r' && At(pos + 1) == u'\n')
                pos += 2;
            else if (pos < Length())
                ++pos;
        } else {
            return;
        }
    }
}

void AppleScriptTOCScanner::AfterCommentStart(SInt32 limit, SInt32& pos)
{
    while (pos < limit && IsBlank(At(pos)))
        ++pos;
    // A comment with nothing in it leaves pos on the line end, so the statement scan still sees
    // where the line stops.
    if (pos >= limit || IsLineEnd(At(pos)))
        return;
    const char16_t c = At(pos);
    if (c == char16_t(0xBB)) {
        ReadMarker(limit, pos, false);
        return;
    }
    if (c == u'>' && At(pos + 1) == u'>') {
        // ReadMarker steps over one character itself, so pos must be on the second ">" here, just
        // as it is on the "»" in the case above.
        ++pos;
        ReadMarker(limit, pos, false);
        return;
    }
    while (pos < limit && !IsLineEnd(At(pos)))
        ++pos;
}

void AppleScriptTOCScanner::SkipBlockComment(SInt32& pos)
{
    // Deeply nested comments are read iteratively by depth, not by recursion.
    int depth = 1;
    // Set from "--" to the end of the line; meanwhile quotes and "*)" have no effect.
    bool lineComment = false;
    const SInt32 end = Length();
    while (pos < end && depth > 0) {
        // pos is already past c here, so At(pos) in the tests below is the character after it.
        const char16_t c = At(pos++);
        if (IsLineEnd(c)) {
            lineComment = false;
        } else if (c == u'"' && !lineComment) {
            // The string is passed whole, so a "*)" inside it does not close the comment.
            SkipQuotedString(mSource, end, &pos);
        } else if (c == char16_t(0xBB)) {
            // Back onto the "»", because ReadMarker starts by stepping over one character. In the
            // ">>" case pos already stands on the second ">".
            --pos;
            ReadMarker(end, pos, true);
        } else if (c == u'>' && At(pos) == u'>') {
            ReadMarker(end, pos, true);
        } else if (c == u'-' && At(pos) == u'-') {
            ++pos;
            lineComment = true;
        } else if (c == u'*' && At(pos) == u')') {
            ++pos;
            if (!lineComment)
                --depth;
        } else if (c == u'(' && At(pos) == u'*') {
            ++pos;
            // In "(* a (* b *) c *)" the depth goes from 1 to 2, back to 1 and then to 0, so only
            // the last "*)" ends the comment. One that is never closed runs to the end of the
            // source.
            ++depth;
            lineComment = false;
        }
    }
}

void AppleScriptTOCScanner::ReadMarker(SInt32 limit, SInt32& pos, bool inBlockComment)
{
    ++pos;   // past "»" or the second ">"
    while (pos < limit && IsBlank(At(pos)))
        ++pos;
    const SInt32 nameStart = pos;
    std::u16string name;
    while (pos < limit) {
        const char16_t c = At(pos);
        if (c == u'<' && At(pos + 1) == u'<') {
            pos += 2;
            break;
        }
        // The "*)" is left unread, so that SkipBlockComment meets it and lowers its depth.
        if (inBlockComment && c == u'*' && At(pos + 1) == u')')
            break;
        if (IsLineEnd(c))
            break;
        name.push_back(c);
        ++pos;
    }
    // Markers have no parent wherever they stand. In "-- >>Setup<<" the name starts at 5, so the
    // entry runs from 3 to 12, brackets included; SelectEntry narrows that to the name at 5 to 10.
    // A marker without a name adds nothing.
    if (!name.empty())
        mModel.AddEntry(nullptr, name, TOCModel::kMarker, nameStart - 2, pos);
}

void AppleScriptTOCScanner::SkipStatement(SInt32 limit, SInt32& pos)
{
    // Each round skips comments and continuations, then passes one string, one barred identifier
    // or one character. pos ends on the line end, not after it, which the entry ends computed as
    // pos + 1 rely on.
    while (pos < limit && !IsLineEnd(At(pos))) {
        SkipComments(limit, pos);
        if (pos >= limit)
            return;
        const char16_t c = At(pos);
        if (c == u'"') {
            // Passed as a whole, since a string may hold line breaks or signs that would otherwise
            // be taken for a comment. Names between bars get the same treatment.
            ++pos;
            SkipQuotedString(mSource, Length(), &pos);
        } else if (c == u'|') {
            ++pos;
            SkipBarredIdentifier(mSource, limit, &pos);
        } else if (IsLineEnd(c)) {
            return;
        } else {
            ++pos;
        }
    }
}

TOCModel::TOCEntry* AppleScriptTOCScanner::Container(Entry* parent) const
{
    // Tell blocks, repeats and the like are passed over, because a loop variable belongs to the
    // handler or script object around them. Null means the top level of the script.
    for (Entry* up = parent; up; up = up->parent)
        if (up->kind == TOCModel::kHandler || up->kind == TOCModel::kScriptObject)
            return up;
    return nullptr;
}

void AppleScriptTOCScanner::ScanBlock(SInt32 limit, SInt32& pos, Entry* parent)
{
    std::u16string name;
    // Nesting is bounded so that hostile source cannot exhaust the stack; deeper blocks are
    // read as plain statements.
    const bool canNest = mDepth < 200;
    ++mDepth;
    // Reads the inside of a block with the entry as parent. The recursive call returns after the
    // matching "end" statement, and only then is the end of the entry known; the + 1 takes in the
    // line break after it.
    auto nest = [&](Entry* entry) {
        if (canNest)
            ScanBlock(limit, pos, entry);
        entry->end = pos + 1;
    };
    while (pos < limit) {
        if (IsLineEnd(At(pos))) {
            ++pos;
            continue;
        }
        SkipComments(limit, pos);
        if (pos >= limit)
            break;
        // What looked like a statement was only a comment or blanks; the top of the loop passes
        // the line end.
        if (IsLineEnd(At(pos)))
            continue;
        const SInt32 statement = pos;
        // Whatever word follows "end" is skipped unchecked: it closes the innermost open block,
        // and the caller goes on after it.
        if (Keyword(limit, pos, "end")) {
            SkipStatement(limit, pos);
            break;
        }
        // A loop variable becomes a local of the handler or script object around it.
        {
            // Read on a copy, so that pos still stands at "repeat" for the rules below.
            SInt32 copy = pos;
            if (Keyword(limit, copy, "repeat")) {
                SkipComments(limit, copy);
                if (Keyword(limit, copy, "with")) {
                    SkipComments(limit, copy);
                    name = ReadName(mSource, limit, &copy);
                    if (!name.empty()) {
                        Entry* container = Container(parent);
                        const std::u16string upper = ToUppercase(name);
                        bool declared = false;
                        // Names are compared without regard to case, so "repeat with i" and
                        // "repeat with I" in one handler give a single local.
                        for (const auto& entry : mModel.mEntries)
                            if (entry->parent == container && entry->kind == TOCModel::kLocal
                                && ToUppercase(entry->name) == upper) {
                                declared = true;
                                break;
                            }
                        if (!declared)
                            mModel.AddEntry(container, name, TOCModel::kLocal, statement, copy + 1);
                    }
                }
            }
        }
        // A continue inside the loop over the keywords would only move to the next word, so the
        // flag carries the decision out to the statement loop.
        bool opened = false;
        for (const char* const* word = GetBlockKeywords(); *word; ++word) {
            if (Keyword(limit, pos, *word)) {
                Entry* entry = mModel.AddEntry(parent, name, TOCModel::kBlock, statement, pos + 1);
                SkipStatement(limit, pos);
                nest(entry);
                opened = true;
            }
        }
        if (opened)
            continue;
        if (Keyword(limit, pos, "property") || Keyword(limit, pos, "prop")) {
            SkipComments(limit, pos);
            name = ReadName(mSource, limit, &pos);
            SkipStatement(limit, pos);
            if (!name.empty())
                mModel.AddEntry(parent, name, TOCModel::kProperty, statement, pos + 1);
            continue;
        }
        const bool global = Keyword(limit, pos, "global");
        if (global || Keyword(limit, pos, "local")) {
            // The first name's entry starts at the keyword, later ones at the name itself. "global
            // a, b" gives a from 0 to 8 and b from 10 to 11.
            SInt32 start = statement;
            SkipComments(limit, pos);
            for (;;) {
                name = ReadName(mSource, limit, &pos);
                if (!name.empty())
                    mModel.AddEntry(parent, name, global ? TOCModel::kGlobal : TOCModel::kLocal, start, pos);
                SkipComments(limit, pos);
                if (pos < limit && At(pos) == u',') {
                    ++pos;
                    SkipComments(limit, pos);
                    start = pos;
                    continue;
                }
                SkipStatement(limit, pos);
                break;
            }
            continue;
        }
        if (Keyword(limit, pos, "script")) {
            SkipComments(limit, pos);
            name = ReadName(mSource, limit, &pos);
            // An entry needs some text to show in menus and titles, so a script object without a
            // name gets this one, and a handler gets its own below.
            if (name.empty())
                name = u"untitled script";
            Entry* entry = mModel.AddEntry(parent, name, TOCModel::kScriptObject, statement, pos + 1);
            SkipStatement(limit, pos);
            nest(entry);
            continue;
        }
        {
            // "on" has to be read before it is known whether "error" follows. If it does, the line
            // belongs to a try statement and opens nothing, so pos is put back and the line is
            // read as a plain statement.
            const SInt32 remembered = pos;
            bool handler = Keyword(limit, pos, "to");
            if (!handler && Keyword(limit, pos, "on")) {
                SkipComments(limit, pos);
                SInt32 copy = pos;
                handler = !Keyword(limit, copy, "error");
            }
            if (handler) {
                SkipComments(limit, pos);
                if (pos < limit) {
                    // A name that starts with "«" is read as raw chevron text, any other as a
                    // handler signature.
                    name = At(pos) == char16_t(0xAB) ? ReadChevronText(mSource, limit, &pos)
                                                     : ReadHandlerSignature(mSource, limit, &pos);
                    if (name.empty())
                        name = u"untitled handler";
                    Entry* entry = mModel.AddEntry(parent, name, TOCModel::kHandler, statement, pos + 1);
                    SkipStatement(limit, pos);
                    nest(entry);
                    continue;
                }
            }
            pos = remembered;
        }
        const bool ifWord = Keyword(limit, pos, "if");
        if (ifWord || Keyword(limit, pos, "tell")) {
            SInt32 copy = pos;
            // "then" or "to" with more text after it on the line makes a one-line statement
            // without an "end": in "if x then return" the scan goes on at "return". With nothing
            // after it, or without the word, a block opens, and what is left of the line is read
            // as the first statement inside it.
            if (FindKeywordOnLine(mSource, limit, &copy, ifWord ? "then" : "to")) {
                pos = copy;
                SkipComments(limit, pos);
                if (pos >= limit)
                    break;
                if (!IsLineEnd(At(pos)))
                    continue;   // a one-line statement: what follows is the next statement
            }
            Entry* entry = mModel.AddEntry(parent, name, ifWord ? TOCModel::kBlock : TOCModel::kTellBlock, statement, pos + 1);
            nest(entry);
            continue;
        }
        if (Keyword(limit, pos, "using")) {
            Entry* entry = mModel.AddEntry(parent, name, TOCModel::kBlock, statement, pos + 1);
            SkipStatement(limit, pos);
            nest(entry);
            continue;
        }
        SkipStatement(limit, pos);
        // A statement that passed nothing (a character no rule takes) must not stall the scan.
        if (pos == statement)
            ++pos;
    }
    --mDepth;
}

// --- The AppleScript model ---------------------------------------------------------------------------------------

AppleScriptTOCModel::AppleScriptTOCModel(COSALanguage* language, TLOSAScriptModel* model) : TOCModel(language, model) {}

AppleScriptTOCModel::~AppleScriptTOCModel() = default;

void AppleScriptTOCModel::Clear()
{
    // Parent links and pointers given out earlier are invalid after this; only the ids can be
    // kept, and they are then no longer found.
    mEntries.clear();
}

TOCModel::TOCEntry* AppleScriptTOCModel::AddEntry(TOCEntry* parent, const std::u16string& name, SInt32 kind, SInt32 start,
                                                  SInt32 end)
{
    auto* entry = new TOCEntry;
    entry->parent = parent;
    entry->name = name;
    entry->kind = kind;
    entry->start = start;
    entry->end = end;
    entry->id = sNextEntryID++;
    // Entries do not arrive in source order: a property is added only after its whole statement is
    // skipped, so a marker in a comment at its end comes first. Equal starts keep the order of
    // arrival. The pointer returned stays valid as the list grows, because the list holds pointers
    // to the entries.
    const auto at = std::upper_bound(mEntries.begin(), mEntries.end(), start,
                                     [](SInt32 value, const aux::smart_ptr<TOCEntry>& e) { return value < e->start; });
    mEntries.insert(at, aux::smart_ptr<TOCEntry>(entry));
    return entry;
}

void AppleScriptTOCModel::TextChanged(SInt32 location, SInt32)
{
    // Only ever moves back. With 500 scanned, an edit at 120 gives 119, one at 0 gives -1 (nothing
    // scanned) and one at 900 changes nothing. The old entries stay until the next Update.
    mScannedTo = std::max<SInt32>(-1, std::min(mScannedTo, location - 1));
}

void AppleScriptTOCModel::Update(SInt32 upTo)
{
    if (mScannedTo >= upTo || !mModel)
        return;
    SInt32 p = mModel->offsetToParagraph(std::max<SInt32>(mScannedTo, 0));
    // Back to the first line of a statement spread over several lines.
    while (p > 0) {
        // The low byte of the previous line's flags tells whether its statement goes on into this
        // line; a line without information ends the search.
        const LineInfo* info = mModel->paragraphLineInfo(p - 1);
        if (!info || (info->flags & 0xFF) == 0)
            break;
        --p;
    }
    mScannedTo = mModel->paragraphToOffset(std::max<SInt32>(p, 0));
    // ScanBlock starts without a parent, so a scan cannot resume inside an open block. It begins
    // again no later than the first entry, whose start has to be read before Clear, and then from
    // the beginning of that line, as an entry may start in the middle of one.
    if (!mEntries.empty()) {
        mScannedTo = std::min(mScannedTo, mEntries.front()->start);
        Clear();
        mScannedTo = mModel->paragraphToOffset(mModel->offsetToParagraph(std::max<SInt32>(mScannedTo, 0)));
    }
    const SInt32 length = mModel->length();
    // The scan runs to the end of the line that holds upTo, so that this line is not cut off in
    // the middle.
    const NSRange range = mModel->paragraphRange(mModel->offsetToParagraph(std::min(upTo, length)));
    const SInt32 limit = std::min<SInt32>(SInt32(range.location + range.length), length);
    const QString& source = mModel->sourceString();
    AppleScriptTOCScanner scanner(*this, SourceText(reinterpret_cast<const char16_t*>(source.utf16()), source.size()));
    SInt32 pos = mScannedTo;
    scanner.ScanBlock(limit, pos, nullptr);
    // May be past the limit when a comment or string ran on, and a later Update for an offset in
    // that stretch has nothing to do.
    mScannedTo = pos;
}

const TOCModel::TOCEntry* AppleScriptTOCModel::FindEntry(SInt32 offset)
{
    Update(offset);
    auto after = std::upper_bound(mEntries.begin(), mEntries.end(), offset,
                                  [](SInt32 value, const aux::smart_ptr<TOCEntry>& e) { return value < e->start; });
    // Walks back from the last entry that starts at or before the offset. Inner entries start
    // later than the ones around them, so the first that reaches past the offset is the innermost.
    // The end itself no longer counts as inside.
    while (after != mEntries.begin()) {
        --after;
        const TOCEntry* entry = after->get();
        if (entry->kind >= kLocal)
            continue;
        if (offset < entry->end)
            return entry;
    }
    return nullptr;
}

const TOCModel::TOCEntry* AppleScriptTOCModel::EntryWithID(quint64 id) const
{
    for (const auto& entry : mEntries)
        if (entry->id == id)
            return entry.get();
    // Reached when the entry was dropped by a rescan after the id was given out.
    return nullptr;
}

QString AppleScriptTOCModel::GetLocationName(SInt32 offset, QImage* image)
{
    const TOCEntry* entry = FindEntry(offset);
    if (!entry) {
        // The caller's image is cleared as well, so that no icon from an earlier location stays
        // behind.
        if (image)
            *image = QImage();
        return {};
    }
    if (image)
        *image = GetKindImage(entry->kind);
    return Title(*entry, true);
}

void AppleScriptTOCModel::GetVisibleEntries(SInt32 offset, std::vector<const TOCEntry*>& list)
{
    Update(offset);
    list.clear();
    // Entries that start before this offset lie inside a handler or script object already listed
    // and are not visible from the top level.
    SInt32 skip = 0;
    for (const auto& holder : mEntries) {
        const TOCEntry* entry = holder.get();
        if (entry->start < skip || entry->kind == kMarker || entry->kind > kLocal)
            continue;
        if (entry->kind == kGlobal || entry->kind == kProperty) {
            list.push_back(entry);
        } else if (entry->kind == kScriptObject || entry->kind == kHandler) {
            list.push_back(entry);
            // Its insides are passed over; its end is already past them, where the next block
            // may begin on the very next line.
            skip = entry->end;
        } else if (entry->kind == kLocal && entry->start < offset) {
            list.push_back(entry);
        }
    }
    // The handlers and script objects around the offset show their own names.
    std::vector<const TOCEntry*> containers;
    SInt32 o = offset;
    for (;;) {
        const TOCEntry* entry = FindEntry(o);
        if (!entry)
            break;
        if (entry->kind == kScriptObject || entry->kind == kHandler) {
            containers.push_back(entry);
            // Just before the container, so that the next FindEntry gives what surrounds it. After
            // an entry of another kind the search moves back one character at a time instead.
            o = entry->start - 1;
            if (o < 1)
                break;
        } else {
            if (--o < 1)
                break;
        }
    }
    // The containers were gathered from the inside out; walking them in reverse lists the names of
    // the outermost first.
    for (auto container = containers.rbegin(); container != containers.rend(); ++container) {
        auto it = std::find_if(mEntries.begin(), mEntries.end(), [&](const auto& e) { return e.get() == *container; });
        for (++it; it != mEntries.end() && (*it)->start < (*container)->end; ++it)
            if ((*it)->kind >= kGlobal && (*it)->kind <= kParameter)
                list.push_back(it->get());
    }
}

AppKit::MenuItem* AppleScriptTOCModel::BuildMenu(QMenu* menu, SInt32 location, const QString& action, QObject* target,
                                                bool showAll)
{
    bool sort = Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefEditorSortTOC"));
    // Holding Shift turns the preference round for this one menu.
    if (QVX::IsShiftKeyDown())
        sort = !sort;
    // The menu covers the whole script, so the scan goes to the end of the text.
    Update(mModel ? mModel->length() : 0);
    auto addEmpty = [&] {
        auto* item = new AppKit::MenuItem(TLPellamKitString(QStringLiteral("EmptyMenu"), QStringLiteral("<empty>")),
                                          QString(), {}, menu);
        item->setEnabled(false);
        item->setItemState(AppKit::OffState);
        menu->addAction(item);
    };
    if (mEntries.empty()) {
        addEmpty();
        return nullptr;
    }
    std::vector<const TOCEntry*> markers;
    std::vector<const TOCEntry*> items;
    for (const auto& holder : mEntries) {
        const TOCEntry* entry = holder.get();
        if (entry->kind == kMarker)
            markers.push_back(entry);
        else if (entry->kind == kScriptObject || entry->kind == kHandler)
            items.push_back(entry);
        else if (showAll && (entry->kind == kGlobal || entry->kind == kProperty))
            items.push_back(entry);
    }
    std::stable_sort(markers.begin(), markers.end(), [sort](auto a, auto b) { return TOCCompare2(a, b, sort); });
    // Without sorting TOCCompare1 finds no entry smaller than another, and the stable sort keeps
    // the source order of mEntries.
    std::stable_sort(items.begin(), items.end(), [sort](auto a, auto b) { return TOCCompare1(a, b, sort); });

    const TOCEntry* current = nullptr;
    AppKit::MenuItem* currentItem = nullptr;
    auto add = [&](const TOCEntry* entry, int indentation) {
        const QString title = Title(*entry, false);
        auto* item = new AppKit::MenuItem(QString(indentation * 3, QLatin1Char(' ')) + title, action, {}, menu);
        item->setTarget(target);
        // The id rather than the pointer: a rescan may destroy the entry before the item is
        // chosen, and SelectEntry then finds nothing and does nothing.
        item->setRepresentedObject(QVariant::fromValue(entry->id));
        item->setProperty("indentationLevel", indentation);
        item->setProperty("entryTitle", title);
        const QImage image = GetKindImage(entry->kind);
        if (!image.isNull())
            item->setIcon(QIcon(QPixmap::fromImage(image)));
        menu->addAction(item);
        // Keeps the innermost entry around the location: a later one replaces it only when it lies
        // within it. For location 60 a handler from 40 to 90 takes over from a script object from
        // 0 to 200.
        if (entry->start <= location && location <= entry->end
            && (!current || (entry->start >= current->start && entry->end <= current->end))) {
            current = entry;
            currentItem = item;
        }
    };
    for (const TOCEntry* marker : markers)
        add(marker, 0);
    if (!markers.empty() && !items.empty())
        menu->addSeparator();
    SInt32 previousKind = items.empty() ? 0 : items.front()->kind;
    bool first = true;
    for (const TOCEntry* entry : items) {
        const bool topLevel = Path(*entry).size() == 1;
        // Separators only part top-level entries of a sorted menu: before each script object, and
        // where the kind changes. Nested entries leave previousKind alone, so they do not break up
        // a group.
        if (sort && topLevel && !first && (entry->kind == kScriptObject || entry->kind != previousKind))
            menu->addSeparator();
        if (topLevel)
            previousKind = entry->kind;
        first = false;
        add(entry, entry->GetDepth());
    }
    // mEntries can hold nothing but locals or blocks, which the menu leaves out; it then shows the
    // same disabled item as for an empty script.
    if (menu->actions().isEmpty())
        addEmpty();
    if (currentItem) {
        currentItem->setCheckable(true);
        currentItem->setItemState(AppKit::OnState);
    }
    return currentItem;
}

void AppleScriptTOCModel::SelectEntry(const QVariant& representedObject, TLOSAScriptTextView* textView)
{
    if (!textView || !mModel || !representedObject.canConvert<quint64>())
        return;
    const TOCEntry* entry = EntryWithID(representedObject.value<quint64>());
    if (!entry)
        return;
    const QString& text = mModel->sourceString();
    const SourceText source(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
    const SInt32 length = SInt32(text.size());
    // No Update is made here, so the text may have become shorter since the entry was read; both
    // ends are held within it.
    SInt32 start = std::clamp<SInt32>(entry->start, 0, length);
    SInt32 end = std::clamp<SInt32>(entry->end, start, length);
    // Moves the range from the whole statement to its name, or for handlers to the rest of the
    // line with the parameters. A missing keyword does no harm: the entry for b in "global a, b"
    // starts at the name already.
    auto keywordThenName = [&](std::initializer_list<const char*> keywords, bool toLineEnd) {
        SInt32 pos = start;
        for (const char* keyword : keywords)
            if (MatchKeyword(source, length, &pos, keyword))
                break;
        SkipWhitespaceAndComments(source, length, &pos);
        start = pos;
        if (toLineEnd) {
            SkipToLineEnd(source, length, &pos, true);
        } else {
            SInt32 nameEnd = pos;
            ReadName(source, length, &nameEnd);
            pos = nameEnd;
        }
        end = std::max(start, pos);
    };
    switch (entry->kind) {
    case kMarker:
        if (length - start >= 3 && text.mid(start, 2) == QLatin1String(">>"))
            start += 2;
        else if (length - start >= 2 && text.at(start) == QChar(0xBB))
            start += 1;
        if (end > 2 && text.mid(end - 2, 2) == QLatin1String("<<"))
            end -= 2;
        // The name alone, without the blanks around it.
        while (start < end && (text.at(start) == QLatin1Char(' ') || text.at(start) == QLatin1Char('\t')
                               || text.at(start) == QLatin1Char('>') || text.at(start) == QChar(0xBB)))
            ++start;
        while (end > start && (text.at(end - 1) == QLatin1Char(' ') || text.at(end - 1) == QLatin1Char('\t')))
            --end;
        break;
    case kGlobal: keywordThenName({"global"}, false); break;
    case kScriptObject: keywordThenName({"script"}, false); break;
    case kProperty: keywordThenName({"property", "prop"}, false); break;
    case kLocal: keywordThenName({"local"}, false); break;
    case kHandler: keywordThenName({"on", "to"}, true); break;
    // Other kinds, such as blocks, select the whole range of the entry.
    default: break;
    }
    const AppKit::TextRange range{start, end - start};
    textView->setSelectedRange(range);
    textView->scrollRangeToVisible(range);
}

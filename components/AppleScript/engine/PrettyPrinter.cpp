/*
 * Prints a parsed script back as source text, together with runs that say which stretch of the
 * text has which style. A printing walks the tree once to note how each identifier is first
 * spelled, then walks it again to write the statements, which hand their parts to the expression
 * printer and recurse into nested blocks. Both walks share the spelling tables, which hold views
 * into the tree, so the tree has to stay alive and unchanged until the printing is done. Wording
 * and layout come from the flags, the op number and the fixed child positions in each node, so a
 * change to how the parser fills a node needs the matching change here.
 */
#include "engine/PrettyPrinter.h"

#include "engine/Display.h"
#include "engine/FoldedNameTable.h"
#include "engine/Keywords.h"
#include "engine/TypeNames.h"
#include "engine/UnicodeText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>

namespace AppleScript {

namespace {

// Names printed as language keywords in lower case, whatever case the script used. They are
// compared with folded text, so each entry has to be in lower case itself, and a further entry
// needs the array size raised with it.
constexpr std::array<std::u16string_view, 18> kBuiltInProperties = {u"length", u"rest", u"reverse", u"class",
    u"contents", u"id", u"year", u"month", u"day", u"weekday", u"hours", u"minutes", u"seconds", u"time",
    u"date string", u"time string", u"text item delimiters", u"short date string"};

// A term of an application (its spelling is kept in the node) rather than one of the language.
bool IsApplicationTerm(const Node& node)
{
    // An empty name means the node has no spelling of its own, and one that starts with « is
    // already a raw form; neither counts as a term. The two lookups get folded text, so the case
    // the script used makes no difference.
    return !node.name.empty() && node.name[0] != u'«' && !ClassCodeForName(FoldCase(node.name))
        && !ConstantCodeForName(FoldCase(node.name));
}

// How an identifier is printed: its first spelling, and whether that is written without bars.
struct Spelling {
    // A view of characters in the tree, or of the caller's own text when the name was never
    // collected.
    std::u16string_view text;
    bool plain = true;
};

// What the folded table stores beside each name. The table's item keeps the name as first
// inserted, so only the question of bars is left to remember.
struct FirstSpelling {
    bool plain = true;
};

// The spelling of each name string of a tree that the printer collected, found again when that
// same string is printed by the address and length of its characters rather than by hashing
// its letters. The strings are the tree's, which outlives the table.
class SpelledNames {
public:
    // Grows before placing, so that at least half of the slots stay empty: with 64 slots the 33rd
    // string gives 2 * 33 = 66 and doubles the table to 128. The empty slots are what ends the
    // probing loops in find and place.
    void add(std::u16string_view name, Spelling spelling)
    {
        if (2 * (count_ + 1) > entries_.size())
            grow();
        if (place(Entry{name.data(), name.size(), spelling}))
            ++count_;
    }

    // Null means that this very string was not collected, even if another with the same letters
    // was; the caller then looks it up by its letters. The pointer holds only until the next add,
    // which may move the entries.
    const Spelling* find(std::u16string_view name) const
    {
        // Before the first add there are no slots: mask() would wrap round, and shift_ would still
        // be 64, which is too far for a 64-bit shift.
        if (entries_.empty())
            return nullptr;
        // Probes slot by slot from the home slot and wraps at the end through the mask. Entries
        // are never removed, so the first empty slot proves the string absent.
        for (size_t i = home(name.data());; i = (i + 1) & mask()) {
            const Entry& entry = entries_[i];
            if (!entry.data)
                return nullptr;
            // The letters are not compared. A temporary string cannot match by accident, because
            // the tree's strings still occupy their addresses.
            if (entry.data == name.data() && entry.size == name.size())
                return &entry.spelling;
        }
    }

private:
    struct Entry {
        // Null marks an empty slot, so a stored name needs a real address. remember turns empty
        // text away before it gets here.
        const char16_t* data = nullptr;
        size_t size = 0;
        Spelling spelling;
    };

    // Works as a wrap-round mask only because the number of slots is a power of two.
    size_t mask() const { return entries_.size() - 1; }
    // Mixes the address into the top bits of the product and keeps just those. With shift_ at 58
    // six bits are left, which gives a slot from 0 to 63.
    size_t home(const char16_t* data) const
    {
        return size_t((uint64_t(reinterpret_cast<uintptr_t>(data)) * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    // A string collected twice (a parameter's name met again in its pattern) keeps its first
    // entry; answers whether the entry was added.
    bool place(const Entry& entry)
    {
        // The search needs an empty slot to stop at when the string is new; add makes room before
        // calling, and grow calls with a table twice as long as the old one.
        size_t i = home(entry.data);
        for (; entries_[i].data; i = (i + 1) & mask())
            if (entries_[i].data == entry.data && entries_[i].size == entry.size)
                return false;
        entries_[i] = entry;
        return true;
    }
    // count_ is left alone: the same entries are put back, and as they are all distinct, none is
    // refused.
    void grow()
    {
        std::vector<Entry> old = std::move(entries_);
        entries_.assign(old.empty() ? kFirstSize : 2 * old.size(), Entry{});
        // The shift has to change together with the length: 64 slots go with 58, 128 with 57.
        // Since a home slot depends on the shift, the old entries cannot be copied across in place
        // and are put in afresh below.
        shift_ = old.empty() ? 64 - kFirstSizeBits : shift_ - 1;
        for (const Entry& entry : old)
            if (entry.data)
                place(entry);
    }

    static constexpr unsigned kFirstSizeBits = 6;
    // 1 << 6 = 64 slots, room for 32 strings before the table doubles.
    static constexpr size_t kFirstSize = size_t(1) << kFirstSizeBits;

    std::vector<Entry> entries_;  // a power of two long: 1 << (64 - shift_)
    unsigned shift_ = 64;
    // Counts strings, not identifiers: foo and Foo at two places in the tree are two entries that
    // share one spelling.
    size_t count_ = 0;
};

// Prints one program and is then spent: print moves out_ away and leaves length_ where it stood,
// so each PrettyPrint call makes a new Printer.
class Printer {
public:
    // With rawTerms, applications' terms are written in the raw «…» forms.
    explicit Printer(std::u16string_view lineEnd, bool rawTerms = false) : lineEnd_(lineEnd), raw_(rawTerms) {}

    StyledSource print(const Program& program)
    {
        collectSpellings(*program.root);
        // A kept source is most often this printing: room for it is made once, not over and
        // over as a long script's text grows.
        out_.text.resize(std::max<size_t>(program.source.size(), kFirstRoom));
        printBody(*program.root, 0);
        // Cuts off the room made ahead. Until here out_.text is longer than what has been written,
        // so its size must not be taken for the length of the printing.
        out_.text.resize(length_);
        return std::move(out_);
    }

private:
    // The text is written into room made ahead in out_.text (length_ is how much of it is
    // written): a piece of a few units is copied in line, where a string's general append
    // would cost several times the copy.
    static constexpr size_t kFirstRoom = 256;
    static constexpr size_t kShortPiece = 8;

    // Appends a piece and records its style. Neighbouring pieces of one style share a run: a line
    // end of one unit and two tabs, all Normal, become a single run of length 3. Each run starts
    // where the text ended before, so the runs cover the text without gaps or overlaps.
    void emit(std::u16string_view text, SourceStyle style)
    {
        // An empty piece would otherwise leave a run of length zero.
        if (text.empty())
            return;
        const size_t size = text.size();
        // length_ never passes the size of the text, so the subtraction cannot wrap. Doubling
        // keeps the number of copies low, and the second bound covers a piece that even the
        // doubled room cannot hold: with 200 of 256 units written, a piece of 400 needs 600, more
        // than 512.
        if (out_.text.size() - length_ < size)
            out_.text.resize(std::max(2 * out_.text.size(), length_ + size));
        // Taken after the resize, which may move the characters.
        char16_t* to = out_.text.data() + length_;
        if (size <= kShortPiece) {
            for (size_t i = 0; i < size; ++i)
                to[i] = text[i];
        } else {
            std::memcpy(to, text.data(), size * sizeof(char16_t));
        }
        // Kept before length_ moves on, as a new run begins where this piece was put.
        const auto start = int32_t(length_);
        length_ += size;
        if (!out_.runs.empty() && out_.runs.back().style == style)
            out_.runs.back().length += int32_t(size);
        else
            out_.runs.push_back({start, int32_t(size), style});
    }
    void integer(int64_t value)
    {
        // As FormatInteger writes it, without making a string for it.
        char digits[24];
        // The longest value, the lowest 64-bit integer, takes 20 characters with its sign, so 24
        // suffice and the error result needs no check. to_chars writes no closing zero; the
        // returned pointer is what gives the length.
        const char* end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
        char16_t text[24];
        // Digits and the minus sign are ASCII, so each char widens to the same UTF-16 unit.
        std::copy(static_cast<const char*>(digits), end, text);
        emit(std::u16string_view(text, size_t(end - digits)), SourceStyle::LiteralValue);
    }
    void keyword(std::u16string_view text) { emit(text, SourceStyle::LanguageKeyword); }
    void normal(std::u16string_view text) { emit(text, SourceStyle::Normal); }
    void space() { normal(u" "); }
    // Every use of an identifier is written the way its first appearance spells it.
    void name(std::u16string_view text)
    {
        // A name of the tree met while collecting (nearly every name printed) has its spelling
        // at hand; a part of one (a label's name after "given:") is looked up by its letters.
        Spelling spelling;
        if (const Spelling* known = spelledNames_.find(text))
            spelling = *known;
        else
            spelling = spellingOf(text);
        if (spelling.plain)
            emit(spelling.text, SourceStyle::Variable);
        else
            emit(DisplayIdentifier(spelling.text), SourceStyle::Variable);
    }
    // Looks a name up by its letters in any case. If those letters were never collected, the name
    // keeps the spelling it has here and its need for bars is worked out on the spot.
    Spelling spellingOf(std::u16string_view text) const
    {
        const auto* first = spellings_.find(text);
        if (!first)
            return {text, IsPlainIdentifier(text)};
        return {first->name, first->value.plain};
    }
    // The first call for a set of letters decides the spelling. Later strings with those letters
    // get entries of their own in spelledNames_ that lead to that first spelling: once Foo has
    // been met, a foo elsewhere prints as Foo.
    void remember(const std::u16string& text)
    {
        // Names that may be absent are empty in the tree, for instance that of an unnamed script
        // object or of an unused on error slot.
        if (text.empty())
            return;
        // The first spelling stays, and whether it needs bars is worked out once for it.
        auto found = spellings_.insert(text, FirstSpelling{});
        if (found.added)
            found.item.value.plain = IsPlainIdentifier(text);
        spelledNames_.add(text, {found.item.name, found.item.value.plain});
    }
    void remember(std::u16string&&) = delete;  // the table keeps views of the tree's names
    // Takes a node before its children, and this order decides which spelling counts as the first.
    // Kinds not listed add no name of their own: a PropertyRef, for instance, follows the spelling
    // collected from a variable or property with the same letters, if there is one.
    void collectSpellings(const Node& node)
    {
        switch (node.kind) {
        case NodeKind::Variable:
        case NodeKind::HandlerCall:
        case NodeKind::LabeledCall:
        case NodeKind::RepeatFromTo:
        case NodeKind::RepeatIn:
        case NodeKind::Property:
        case NodeKind::ScriptDefinition:
        case NodeKind::RecordField:
        // The parser also gives an unnamed use statement the name of its application or library
        // when that is a plain identifier. So use script "Tools" makes a later tools print as
        // Tools, unless another spelling was collected earlier.
        case NodeKind::UseStatement:
            remember(node.name);
            break;
        // With op 1 the labels come in pairs of label and variable name, so the names sit at 1, 3,
        // 5 and so on; otherwise each label is a name.
        case NodeKind::HandlerDefinition:
            remember(node.name);
            // Parameters come before the body, whether names or patterns of names.
            if (node.children.size() <= 1)
                for (size_t i = node.op == 1 ? 1 : 0; i < node.labels().size(); i += node.op == 1 ? 2 : 1)
                    remember(node.labels()[i]);
            // Child 0 is the body, so patterns start at 1 and are collected ahead of it here. The
            // loop after the switch meets them again, which changes nothing, because strings
            // already known are refused.
            for (size_t i = 1; i < node.children.size(); ++i)
                if (const Node* pattern = node.child(i))
                    collectSpellings(*pattern);
            break;
        case NodeKind::Local:
        case NodeKind::Global:
        // For a try, the labels are the variables of its on error line.
        case NodeKind::Try:
            for (const auto& label : node.labels())
                remember(label);
            break;
        default:
            break;
        }
        for (const auto& child : node.children)
            if (child)
                collectSpellings(*child);
    }
    void newline() { normal(lineEnd_); }
    void indent(int level)
    {
        for (int i = 0; i < level; ++i)
            normal(u"\t");
    }

    // ---- statements

    void printBody(const Node& block, int level)
    {
        for (const auto& statement : block.children) {
            // Blank lines are written before the indentation, so they stay free of tabs.
            for (int i = 0; i < statement->blankLinesBefore; ++i)
                newline();
            indent(level);
            printStatement(*statement, level);
            // For a statement with a block this comment follows its end line. A comment on the
            // opening line belongs to the block node instead and is written by headerComment.
            if (!statement->trailingComment().empty()) {
                space();
                emit(statement->trailingComment(), SourceStyle::Comment);
            }
            newline();
        }
    }

    void headerComment(const Node& block)
    {
        if (!block.trailingComment().empty()) {
            space();
            emit(block.trailingComment(), SourceStyle::Comment);
        }
    }

    // Starts on the line that is still open, writes the body one level deeper and leaves the
    // closing line indented at the statement's own level. The caller goes straight on with its end
    // or else, and the enclosing printBody ends that line.
    void nested(const Node& block, int level)
    {
        headerComment(block);
        newline();
        printBody(block, level + 1);
        indent(level);
    }

    // Writes a statement without its first indentation and without the last line end, which
    // printBody supplies. The level is needed for the bodies and closing lines inside it.
    void printStatement(const Node& node, int level)
    {
        switch (node.kind) {
        case NodeKind::CommentLine:
            emit(node.text, SourceStyle::Comment);
            return;
        case NodeKind::ExpressionStatement:
            expr(*node.child(0));
            return;
        case NodeKind::Set:
            keyword(u"set ");
            expr(*node.child(0));
            keyword(u" to ");
            expr(*node.child(1));
            return;
        case NodeKind::Copy:
            keyword(u"copy ");
            expr(*node.child(0));
            keyword(u" to ");
            expr(*node.child(1));
            return;
        case NodeKind::If: {
            keyword(u"if ");
            expr(*node.child(0));
            keyword(u" then");
            // The one-line form. The statement still sits in a block node, from which it is taken
            // and printed on the same line, with no end if.
            if (node.op == 1) {
                space();
                printStatement(*node.child(1)->child(0), level);
                return;
            }
            nested(*node.child(1), level);
            // From child 2 on come pairs of condition and block, and a single block left over is
            // the else part. With 5 children, i = 2 prints an else if from children 2 and 3, then
            // i = 4 is left as the else; with 4 children nothing is left.
            size_t i = 2;
            for (; i + 1 < node.children.size(); i += 2) {
                keyword(u"else if ");
                expr(*node.child(i));
                keyword(u" then");
                nested(*node.child(i + 1), level);
            }
            if (i < node.children.size()) {
                keyword(u"else");
                nested(*node.child(i), level);
            }
            keyword(u"end if");
            return;
        }
        case NodeKind::RepeatForever:
            keyword(u"repeat");
            nested(*node.child(0), level);
            keyword(u"end repeat");
            return;
        case NodeKind::RepeatTimes:
            keyword(u"repeat ");
            expr(*node.child(0));
            keyword(u" times");
            nested(*node.child(1), level);
            keyword(u"end repeat");
            return;
        case NodeKind::RepeatWhile:
        case NodeKind::RepeatUntil:
            keyword(node.kind == NodeKind::RepeatWhile ? u"repeat while " : u"repeat until ");
            expr(*node.child(0));
            nested(*node.child(1), level);
            keyword(u"end repeat");
            return;
        case NodeKind::RepeatFromTo:
            keyword(u"repeat with ");
            name(node.name);
            keyword(u" from ");
            expr(*node.child(0));
            keyword(u" to ");
            expr(*node.child(1));
            // The step may be absent, but its slot is kept, so the body stays at child 3.
            if (node.child(2)) {
                keyword(u" by ");
                expr(*node.child(2));
            }
            nested(*node.child(3), level);
            keyword(u"end repeat");
            return;
        case NodeKind::RepeatIn:
            keyword(u"repeat with ");
            name(node.name);
            keyword(u" in ");
            expr(*node.child(0));
            nested(*node.child(1), level);
            keyword(u"end repeat");
            return;
        case NodeKind::ExitRepeat:
            keyword(u"exit repeat");
            return;
        case NodeKind::Return:
            keyword(u"return");
            if (node.child(0)) {
                space();
                expr(*node.child(0));
            }
            return;
        case NodeKind::Try:
            keyword(u"try");
            nested(*node.child(0), level);
            if (const Node* handler = node.child(1)) {
                keyword(u"on error");
                static constexpr std::array<std::u16string_view, 5> kLabels = {
                    u"", u"number", u"from", u"partial result", u"to"};
                // The slots go in step with kLabels, and labels must hold all five. A slot without
                // a variable may have a literal in labels2, which can be shorter and is therefore
                // checked for its length first. With neither, the slot is skipped.
                for (size_t i = 0; i < 5; ++i) {
                    const bool literal = node.labels()[i].empty() && i < node.labels2().size() && !node.labels2()[i].empty();
                    if (node.labels()[i].empty() && !literal)
                        continue;
                    space();
                    if (i > 0) {
                        keyword(kLabels[i]);
                        space();
                    }
                    if (literal)
                        normal(node.labels2()[i]);
                    else
                        name(node.labels()[i]);
                }
                nested(*handler, level);
            }
            keyword(u"end try");
            return;
        case NodeKind::ErrorStatement: {
            keyword(u"error");
            static constexpr std::array<std::u16string_view, 5> kLabels = {
                u"", u"number", u"from", u"partial result", u"to"};
            // The same five slots as in an on error line, here with an expression each. Slot 0 is
            // the message, which has no keyword before it.
            for (size_t i = 0; i < 5; ++i) {
                if (!node.child(i))
                    continue;
                space();
                if (i > 0) {
                    keyword(kLabels[i]);
                    space();
                }
                expr(*node.child(i));
            }
            return;
        }
        case NodeKind::Considering: {
            // op 0 stands for considering, other values for ignoring. The second list holds the
            // attributes treated the opposite way, so its keyword is the reverse of the first.
            keyword(node.op == 0 ? u"considering " : u"ignoring ");
            attributes(node.labels());
            if (!node.labels2().empty()) {
                keyword(node.op == 0 ? u" but ignoring " : u" but considering ");
                attributes(node.labels2());
            }
            nested(*node.child(0), level);
            keyword(node.op == 0 ? u"end considering" : u"end ignoring");
            return;
        }
        case NodeKind::Tell:
            keyword(u"tell ");
            expr(*node.child(0));
            // As with if, the one-line form prints the block's statement on the same line and has
            // no end tell.
            if (node.op == 1) {
                keyword(u" to ");
                printStatement(*node.child(1)->child(0), level);
                return;
            }
            nested(*node.child(1), level);
            keyword(u"end tell");
            return;
        case NodeKind::Timeout:
            keyword(u"with timeout of ");
            expr(*node.child(0));
            keyword(u" seconds");
            nested(*node.child(1), level);
            keyword(u"end timeout");
            return;
        case NodeKind::Transaction:
            keyword(u"with transaction");
            // The expression after with transaction is optional; the body is child 1 either way.
            if (node.child(0)) {
                space();
                expr(*node.child(0));
            }
            nested(*node.child(1), level);
            keyword(u"end transaction");
            return;
        case NodeKind::UseStatement: {
            keyword(u"use ");
            // Tests the flag rather than the name, because the parser fills in a name for unnamed
            // uses too. Going by the name, use script "Tools" would come back as use Tools :
            // script "Tools".
            if (node.flags & NodeFlags::NamedUse) {
                name(node.name);
                normal(u" : ");
            }
            switch (UseKind(node.op)) {
            case UseKind::AppleScript: keyword(u"AppleScript"); break;
            case UseKind::ScriptingAdditions: keyword(u"scripting additions"); break;
            case UseKind::Application:
            case UseKind::Library: expr(*node.child(0)); break;
            }
            // parseUse always leaves two slots: the application or library at 0, which is empty
            // for the other two forms, and the version text at 1.
            if (const Node* version = node.child(1)) {
                keyword(u" version ");
                expr(*version);
            }
            return;
        }
        case NodeKind::UsingTermsFrom:
            keyword(u"using terms from ");
            expr(*node.child(0));
            nested(*node.child(1), level);
            keyword(u"end using terms from");
            return;
        case NodeKind::Local:
        case NodeKind::Global:
            keyword(node.kind == NodeKind::Local ? u"local " : u"global ");
            for (size_t i = 0; i < node.labels().size(); ++i) {
                if (i)
                    normal(u", ");
                name(node.labels()[i]);
            }
            return;
        case NodeKind::Property:
            keyword(u"property ");
            // parent is a word of the language in this place, not a name the script chose, so it
            // skips the spelling lookup and is written in lower case whatever the script had.
            if (FoldCase(node.name) == u"parent")
                keyword(u"parent");
            else
                name(node.name);
            normal(u" : ");
            expr(*node.child(0));
            return;
        case NodeKind::ScriptDefinition:
            keyword(u"script");
            if (!node.name.empty()) {
                space();
                name(node.name);
            }
            nested(*node.child(0), level);
            keyword(u"end script");
            return;
        case NodeKind::HandlerDefinition:
            printHandlerHeader(node);
            nested(*node.child(0), level);
            keyword(u"end ");
            // The end line repeats the name in the style of its header. An interleaved name is
            // written whole, colons included, since it is not one identifier that name() could
            // look up and put bars around.
            if (node.flags & NodeFlags::EventHandler)
                term(node.name);  // end perform mail action
            else if (node.flags & NodeFlags::Interleaved)
                normal(node.name);  // end fill:withValue:
            else
                name(node.name);
            return;
        case NodeKind::Log:
            // Without an expression this is one of the two commands that switch logging, and op 2
            // marks the one that stops it.
            if (!node.child(0)) {
                keyword(node.op == 2 ? u"stop log" : u"start log");
                return;
            }
            keyword(u"log ");
            expr(*node.child(0));
            return;
        // An expression can stand where a statement is expected, so the remaining kinds go to the
        // expression printer.
        default:
            expr(node);
            return;
        }
    }

    void attributes(const std::vector<std::u16string>& list)
    {
        for (size_t i = 0; i < list.size(); ++i) {
            if (i)
                normal(u", ");
            keyword(list[i]);
        }
    }

    // "fill:a withValue:b": the parts of an interleaved name, each followed by its argument.
    template <typename Argument>
    void interleaved(const std::u16string& handlerName, size_t count, Argument argument)
    {
        // Cuts the name at its colons. For fill:withValue: the first colon is at 4 and gives fill;
        // the search goes on from 5, finds 14 and gives withValue. The parts are looked up by
        // their letters, as only the whole name was collected as a string.
        size_t from = 0;
        for (size_t i = 0; i < count; ++i) {
            size_t colon = handlerName.find(u':', from);
            // Without this stop, colon + 1 would wrap to 0 and the parts would start over from the
            // beginning of the name.
            if (colon == std::u16string::npos)
                break;
            if (i)
                space();
            name(handlerName.substr(from, colon - from));
            normal(u":");
            argument(i);
            from = colon + 1;
        }
    }

    void printHandlerHeader(const Node& node)
    {
        keyword(u"on ");
        // This test has to come before the one for event handlers in general, because a raw
        // handler carries both flags. The labels are pairs of parameter label and variable name,
        // and an empty label marks the direct parameter.
        if ((node.flags & NodeFlags::EventHandler) && (node.flags & NodeFlags::RawTerm)) {
            // on «event abcdefgh» direct given «class kkkk»:name, …
            term(node.name);
            bool given = false;
            for (size_t i = 0; i + 1 < node.labels().size(); i += 2) {
                if (node.labels()[i].empty()) {
                    space();
                } else {
                    // The first labelled parameter opens the list with given and the later ones
                    // follow after commas, as in given a:x, b:y.
                    normal(given ? u", " : u" ");
                    if (!given)
                        keyword(u"given ");
                    given = true;
                    term(node.labels()[i]);
                    normal(u":");
                }
                name(node.labels()[i + 1]);
            }
            return;
        }
        if (node.flags & NodeFlags::EventHandler) {
            term(node.name);
            for (size_t i = 0; i + 1 < node.labels().size(); i += 2) {
                space();
                if (!node.labels()[i].empty()) {
                    term(node.labels()[i]);
                    space();
                }
                name(node.labels()[i + 1]);
            }
            return;
        }
        if (node.flags & NodeFlags::Interleaved) {
            interleaved(node.name, node.labels().size(), [&](size_t i) { name(node.labels()[i]); });
            return;
        }
        name(node.name);
        if (node.op == 0) {
            normal(u"(");
            for (size_t i = 0; i < node.labels().size(); ++i) {
                if (i)
                    normal(u", ");
                // Child 0 is the body, so parameter i has its pattern at child 1 + i. Without a
                // pattern the label itself is the parameter's name.
                if (const Node* pattern = node.child(1 + i))
                    expr(*pattern);
                else
                    name(node.labels()[i]);
            }
            normal(u")");
            return;
        }
        bool givenStarted = false;
        for (size_t i = 0; i + 1 < node.labels().size(); i += 2) {
            const auto& label = node.labels()[i];
            space();
            // The prefix marks a parameter written after the word given, and 6 is its length.
            // Other labels are keywords, and an empty one is the direct parameter, whose
            // preposition, if it has one, is in labels2()[0].
            if (label.rfind(u"given:", 0) == 0) {
                if (!givenStarted)
                    keyword(u"given ");
                else
                    normal(u", ");
                givenStarted = true;
                name(label.substr(6));
                normal(u":");
            } else if (!label.empty()) {
                keyword(label);
                space();
            } else if (!node.labels2().empty() && !node.labels2()[0].empty()) {
                keyword(node.labels2()[0]);
                space();
            }
            // Labels come in pairs but patterns singly: i = 2 is the second parameter, and its
            // pattern is child 1 + 2 / 2 = 2.
            if (const Node* pattern = node.child(1 + i / 2))
                expr(*pattern);
            else
                name(node.labels()[i + 1]);
        }
    }

    // ---- expressions

    void expr(const Node& node)
    {
        // Parentheses are printed where the node is flagged, never worked out from precedence.
        // Code that builds or rearranges a tree has to set the flag itself, or the printed text
        // may group differently.
        bool parens = node.flags & NodeFlags::Parenthesized;
        if (parens)
            normal(u"(");
        exprInner(node);
        if (parens)
            normal(u")");
    }

    // Writes nothing when there is no container, so callers need not test for one. The flag keeps
    // in and of as the script had them.
    void container(const Node& node, size_t index)
    {
        const Node* c = node.child(index);
        if (!c)
            return;
        keyword((node.flags & NodeFlags::WrittenIn) ? u" in " : u" of ");
        expr(*c);
    }

    // Takes the node's own name first, unless raw output is wanted and the name is an
    // application's term. An unnamed node flagged as raw gives its code, and otherwise the
    // language's name for the code is used. A code without such a name falls back to the raw form,
    // so the result is never empty and elementClass can look at its first character.
    std::u16string className(const Node& node, bool plural)
    {
        if (!node.name.empty() && (!raw_ || !IsApplicationTerm(node)))
            return node.name;
        if (!node.name.empty() || (node.flags & NodeFlags::RawTerm))
            return u"«class " + RawCodeText(node.code) + u"»";
        auto name = plural ? PluralClassName(node.code) : ClassName(node.code);
        return name.empty() ? u"«class " + RawCodeText(node.code) + u"»" : name;
    }
    void term(std::u16string_view text) { emit(text, SourceStyle::ApplicationKeyword); }
    // An element's class, as the terms write it: the application's in its own style.
    void elementClass(const Node& node, bool plural)
    {
        auto text = className(node, plural);
        // A raw form is left as it is, because the four-character code in it is case-sensitive and
        // folding could make it name another class.
        if (text[0] == u'«' || IsApplicationTerm(node))
            term(text[0] == u'«' ? text : FoldCase(text));
        else if (FoldCase(text) == u"unicode text")
            keyword(u"Unicode text");  // the class term with a capital of its own
        else
            keyword(FoldCase(text));
    }

    void printCommand(const Node& node)
    {
        // A command without a name can only be written by its codes, whatever the output form. Its
        // two codes are kept in code and integer.
        const bool raw = raw_ || (node.flags & NodeFlags::RawTerm) || node.name.empty();
        if (raw)
            term(u"«event " + RawCodeText(node.code) + RawCodeText(FourCharCode(node.integer)) + u"»");
        else
            term(node.name);
        if (const Node* direct = node.child(0)) {
            space();
            if (node.flags & NodeFlags::DirectOf)
                keyword(u"of ");
            expr(*direct);
        }
        // Boolean arguments are held back here until the others are written, so they move to the
        // end of the command.
        std::vector<std::pair<std::u16string, bool>> flags;
        bool givenStarted = false;
        for (size_t i = 0; i < node.labels().size(); ++i) {
            // Child 0 is the direct parameter, so argument i is child i + 1. labels and labels2
            // run in step: the label for the given form and the parameter's spelling in words.
            const Node& argument = *node.child(i + 1);
            const std::u16string& spelled = node.labels2()[i];
            // Comes before the boolean test, so that in this form a boolean stays an ordinary
            // argument with its value written out.
            if (raw || spelled.empty()) {
                keyword(givenStarted ? u", " : u" given ");
                givenStarted = true;
                term(node.labels()[i]);
                normal(u":");
                expr(argument);
                continue;
            }
            // A boolean in parentheses is printed as an ordinary argument, since a with or without
            // list has no place for the parentheses.
            if (argument.kind == NodeKind::BooleanLiteral && !(argument.flags & NodeFlags::Parenthesized)) {
                flags.emplace_back(spelled, argument.op != 0);
                continue;
            }
            space();
            term(spelled);
            space();
            expr(argument);
        }
        // with a and b without c, as the language writes boolean parameters
        for (bool value : {true, false}) {
            // True comes before false, and the order within each group is kept: a true, b false
            // and c true print as with a and c without b.
            std::vector<std::u16string> names;
            for (const auto& [spelled, on] : flags)
                if (on == value)
                    names.push_back(spelled);
            if (names.empty())
                continue;
            keyword(value ? u" with " : u" without ");
            for (size_t i = 0; i < names.size(); ++i) {
                // The last name is joined by and, the ones before it by commas: a, b and c. A
                // single name gets neither.
                if (i)
                    keyword(i + 1 == names.size() ? u" and " : u", ");
                term(names[i]);
            }
        }
    }

    // x's, my or its before a property, element or call written in the possessive form.
    void possessivePrefix(const Node& node, size_t index)
    {
        // The child must be there, which callers check first. me and it have possessive words of
        // their own; any other owner is printed in full with 's after it.
        const Node* c = node.child(index);
        if (c->kind == NodeKind::Me) {
            keyword(u"my ");
        } else if (c->kind == NodeKind::It) {
            keyword(u"its ");
        } else {
            expr(*c);
            keyword(u"'s ");
        }
    }

    void arguments(const Node& node)
    {
        normal(u"(");
        // Child 0 is the slot of the call's target, which the caller has already written if there
        // is one, so the arguments start at 1.
        for (size_t i = 1; i < node.children.size(); ++i) {
            if (i > 1)
                normal(u", ");
            expr(*node.child(i));
        }
        normal(u")");
    }

    // Writes an expression without its own parentheses, which expr adds. Operands have to be
    // printed through expr rather than by calling this directly, or theirs would be lost. A kind
    // that is not handled writes nothing.
    void exprInner(const Node& node)
    {
        switch (node.kind) {
        case NodeKind::IntegerLiteral:
            integer(node.integer);
            return;
        case NodeKind::RealLiteral:
            emit(FormatReal(node.real), SourceStyle::LiteralValue);
            return;
        case NodeKind::StringLiteral:
            emit(QuoteText(node.text), SourceStyle::LiteralValue);
            return;
        case NodeKind::BooleanLiteral:
            keyword(node.op ? u"true" : u"false");
            return;
        case NodeKind::MissingValue:
            keyword(u"missing value");
            return;
        case NodeKind::ClassName: {
            // Class terms print in lower case, except the two with capitals of their own.
            auto folded = FoldCase(node.name);
            // Application terms are dealt with first because they keep the case of their spelling,
            // while the language's own terms below are folded.
            if (IsApplicationTerm(node)) {
                term(raw_ ? u"«class " + RawCodeText(node.code) + u"»" : node.name);
                return;
            }
            if (node.name.empty())
                keyword(ClassName(node.code));
            else if (node.name[0] == u'«')
                keyword(node.name);
            else if (folded == u"posix file")
                keyword(u"POSIX file");
            else if (folded == u"unicode text")
                keyword(u"Unicode text");
            else
                keyword(folded);
            return;
        }
        case NodeKind::ConstantName:
            if (IsApplicationTerm(node))
                term(raw_ ? u"«constant ****" + RawCodeText(node.code) + u"»" : node.name);
            else
                keyword(node.name);
            return;
        case NodeKind::RawData: {
            std::u16string text = u"«data " + RawCodeText(node.code);
            // Raises letters to upper case by 32 units: a (97) becomes A (65), while digits, at 48
            // to 57, pass unchanged. This relies on the text holding only digits and letters.
            for (char16_t c : node.text)
                text.push_back(c >= u'a' ? c - 32 : c);
            emit(text + u"»", SourceStyle::LiteralValue);
            return;
        }
        case NodeKind::NamedConstant:
            keyword(node.name);
            return;
        case NodeKind::Variable:
            name(node.name);
            return;
        case NodeKind::Me:
            keyword(u"me");
            return;
        case NodeKind::It:
            keyword(u"it");
            return;
        case NodeKind::AppleScriptObject:
            keyword(u"AppleScript");
            return;
        case NodeKind::ListLiteral: {
            // With the flag set, the last child is the container and not an item, so three
            // children print as {a, b} of c. A lone child is taken as an item whatever the flag
            // says.
            const bool ofContainer = (node.flags & NodeFlags::OfContainer) && node.children.size() > 1;
            const size_t items = node.children.size() - (ofContainer ? 1 : 0);
            normal(u"{");
            for (size_t i = 0; i < items; ++i) {
                if (i)
                    normal(u", ");
                expr(*node.child(i));
            }
            normal(u"}");
            if (ofContainer) {
                normal(u" ");
                keyword(u"of");
                normal(u" ");
                expr(*node.child(items));
            }
            return;
        }
        case NodeKind::RecordLiteral:
            normal(u"{");
            for (size_t i = 0; i < node.children.size(); ++i) {
                if (i)
                    normal(u", ");
                // A field named by a class code is a term, printed as that code in raw output or
                // when no spelling was kept. Other fields are identifiers and follow their first
                // spelling.
                if (const Node& field = *node.child(i); field.name.str().rfind(u"«class ", 0) == 0)
                    term(raw_ || field.text.empty() ? field.name.str() : field.text);
                else
                    name(field.name);
                normal(u":");
                expr(*node.child(i)->child(0));
            }
            normal(u"}");
            return;
        case NodeKind::Unary:
            switch (UnaryOp(node.op)) {
            case UnaryOp::Negate:
            case UnaryOp::Plus: {
                // "- -x" must not become "--x", which would start a comment.
                const Node& operand = *node.child(0);
                // An opening parenthesis or the word not already keeps the two signs apart, so in
                // those cases no space is added.
                bool signedOperand = operand.kind == NodeKind::Unary && UnaryOp(operand.op) != UnaryOp::Not
                    && !(operand.flags & NodeFlags::Parenthesized);
                normal(UnaryOp(node.op) == UnaryOp::Negate ? u"-" : u"+");
                if (signedOperand)
                    space();
                break;
            }
            case UnaryOp::Not:
                keyword(u"not ");
                break;
            }
            expr(*node.child(0));
            return;
        case NodeKind::Binary: {
            expr(*node.child(0));
            space();
            // The first character tells signs such as + from words such as and; only the words get
            // the keyword style.
            bool symbolic = !node.name.empty() && !IsIdentifierStart(node.name[0]);
            if (symbolic)
                normal(node.name);
            else
                keyword(node.name);
            space();
            expr(*node.child(1));
            return;
        }
        case NodeKind::Coerce:
            expr(*node.child(0));
            keyword(u" as ");
            expr(*node.child(1));
            return;
        case NodeKind::PropertyRef: {
            const std::u16string folded = FoldCase(node.name);
            bool builtIn = false;
            for (auto p : kBuiltInProperties)
                builtIn = builtIn || folded == p;
            auto printName = [&] {
                if (builtIn)
                    keyword(folded);
                else
                    name(node.name);
            };
            const Node* c = node.child(0);
            // The Plural flag on an AppleScript container serves as a mark that the container is
            // not to be written, so the property name stands alone. This has to be tested before
            // the two forms below, which would write it.
            if (c && c->kind == NodeKind::AppleScriptObject && (c->flags & NodeFlags::Plural)) {
                printName();
                return;
            }
            if (c && (node.flags & NodeFlags::Possessive)) {
                possessivePrefix(node, 0);
                printName();
                return;
            }
            printName();
            container(node, 0);
            return;
        }
        case NodeKind::ElementIndex:
        case NodeKind::ElementRange:
        case NodeKind::ElementEvery:
        case NodeKind::ElementOrdinal: {
            // The container comes after the children the form needs for itself: one index, two
            // ends of a range, or none.
            size_t containerIndex = node.kind == NodeKind::ElementIndex ? 1 : node.kind == NodeKind::ElementRange ? 2 : 0;
            const Node* c = node.child(containerIndex);
            bool possessive = c && (node.flags & NodeFlags::Possessive);
            if (possessive)
                possessivePrefix(node, containerIndex);
            switch (node.kind) {
            case NodeKind::ElementIndex:
                elementClass(node, false);
                // Both id flags print alike, and they are tested before Named, so id wins if a
                // node carries both.
                keyword((node.flags & (NodeFlags::ById | NodeFlags::UniqueID)) ? u" id "
                        : (node.flags & NodeFlags::Named)                       ? u" named "
                                                                                : u" ");
                expr(*node.child(0));
                break;
            case NodeKind::ElementRange:
                elementClass(node, false);
                // The flag chooses between from … to and thru. It is tested again between the two
                // ends, and the two tests have to agree for the words to match.
                if (node.flags & NodeFlags::FromTo)
                    keyword(u" from ");
                else
                    space();
                expr(*node.child(0));
                keyword((node.flags & NodeFlags::FromTo) ? u" to " : u" thru ");
                expr(*node.child(1));
                break;
            case NodeKind::ElementEvery:
                // Keeps the form the script used: the plural class by itself, or every with the
                // singular.
                if (node.flags & NodeFlags::Plural) {
                    elementClass(node, true);
                } else {
                    keyword(u"every ");
                    elementClass(node, false);
                }
                break;
            default: {
                static constexpr std::array<std::u16string_view, 13> kOrdinalWords = {u"first", u"second", u"third",
                    u"fourth", u"fifth", u"sixth", u"seventh", u"eighth", u"ninth", u"tenth", u"last", u"middle", u"some"};
                // op indexes the table, so it has to lie between 0 and 12: 0 prints first, 10 last
                // and 12 some. The order of the words is tied to the numbers in the tree.
                keyword(kOrdinalWords[size_t(node.op)]);
                space();
                elementClass(node, false);
                break;
            }
            }
            // A possessive container already stands in front; written here as well, it would be
            // named twice.
            if (!possessive)
                container(node, containerIndex);
            return;
        }
        case NodeKind::Filter:
            expr(*node.child(0));
            keyword(node.op == 1 ? u" where " : u" whose ");
            expr(*node.child(1));
            return;
        case NodeKind::Insertion:
            keyword(node.op == 0 ? u"beginning" : u"end");
            container(node, 0);
            return;
        case NodeKind::ApplicationRef:
            keyword(node.op == 1 ? u"application id " : u"application ");
            expr(*node.child(0));
            return;
        case NodeKind::ScriptLibrary:
            keyword(u"script ");
            expr(*node.child(0));
            return;
        case NodeKind::CurrentApplication:
            keyword(u"current application");
            return;
        case NodeKind::AppCommand:
            printCommand(node);
            return;
        // Unlike the name of a PropertyRef, this one is a term, so it does not follow the spelling
        // of identifiers with the same letters.
        case NodeKind::AppProperty: {
            auto printName = [&] {
                if (raw_ || node.name.empty())
                    term(u"«class " + RawCodeText(node.code) + u"»");
                else
                    term(node.name);
            };
            const Node* c = node.child(0);
            if (c && (node.flags & NodeFlags::Possessive)) {
                possessivePrefix(node, 0);
                printName();
                return;
            }
            printName();
            container(node, 0);
            return;
        }
        case NodeKind::RelativeElement:
            // A zero code means that no class was given, as in before x; otherwise the class comes
            // first, as in word before x.
            if (node.code) {
                elementClass(node, false);
                space();
            }
            keyword(node.op == 1 ? u"after " : u"before ");
            expr(*node.child(0));
            return;
        case NodeKind::Continue: {
            keyword(u"continue ");
            const Node& call = *node.child(0);
            // The run command passed on is written as the command, without parentheses.
            if (call.kind == NodeKind::HandlerCall && call.children.size() == 1 && !call.child(0)
                && EqualFolded(call.name, u"run")) {
                keyword(u"run");
                return;
            }
            expr(call);
            return;
        }
        case NodeKind::HandlerCall:
            if (node.child(0))
                possessivePrefix(node, 0);  // calls with a target are always written x's f() / my f()
            if (node.flags & NodeFlags::Interleaved) {
                // The target's slot counts among the children even when it is empty, so there is
                // one argument fewer than children.
                interleaved(node.name, node.children.size() - 1, [&](size_t i) { expr(*node.child(i + 1)); });
                return;
            }
            name(node.name);
            arguments(node);
            return;
        case NodeKind::LabeledCall: {
            if (node.child(0))
                possessivePrefix(node, 0);
            name(node.name);
            // Boolean given parameters read as "with a and b without c", as the language writes them.
            std::vector<std::u16string> with, without;
            bool givenStarted = false;
            for (size_t i = 0; i < node.labels().size(); ++i) {
                const auto& label = node.labels()[i];
                const Node& argument = *node.child(i + 1);
                if (label.rfind(u"given:", 0) == 0) {
                    // These wait until the loop is over, so they come after the other arguments
                    // whatever their place among the labels.
                    if (argument.kind == NodeKind::BooleanLiteral && !(argument.flags & NodeFlags::Parenthesized)) {
                        (argument.op ? with : without).push_back(label.substr(6));
                        continue;
                    }
                    if (givenStarted) {
                        normal(u", ");
                    } else {
                        keyword(u" given ");
                    }
                    givenStarted = true;
                    name(label.substr(6));
                    normal(u":");
                    expr(argument);
                    continue;
                }
                space();
                // An empty label is the direct parameter; its preposition, when there is one, is
                // in labels2()[0].
                if (!label.empty()) {
                    keyword(label);
                    space();
                } else if (!node.labels2().empty() && !node.labels2()[0].empty()) {
                    keyword(node.labels2()[0]);
                    space();
                }
                expr(argument);
            }
            auto flags = [&](std::u16string_view word, const std::vector<std::u16string>& names) {
                if (names.empty())
                    return;
                space();
                keyword(word);
                for (size_t i = 0; i < names.size(); ++i) {
                    // The test for the first name has to come first: a single name is also the
                    // last, and would otherwise be written as with and a.
                    keyword(i == 0 ? u" " : i + 1 == names.size() ? u" and " : u", ");
                    name(names[i]);
                }
            };
            flags(u"with", with);
            flags(u"without", without);
            return;
        }
        case NodeKind::ReferenceTo:
            keyword(u"a reference to ");
            expr(*node.child(0));
            return;
        case NodeKind::ClassPrefixed:
            keyword(node.code == Codes::FileURL ? std::u16string(u"POSIX file") : ClassName(node.code));
            space();
            expr(*node.child(0));
            return;
        case NodeKind::CurrentDate:
            keyword(u"current date");
            return;
        case NodeKind::Command:
            // A count with each is held as a count of an every element, so count x each word has
            // every word of x as its operand. The container and the class are taken out of that
            // element and printed in the other order, which is why the operand's kind is tested
            // first.
            if ((node.flags & NodeFlags::Each) && node.child(0) && node.child(0)->kind == NodeKind::ElementEvery) {
                keyword(u"count ");
                if (node.child(0)->child(0))
                    expr(*node.child(0)->child(0));
                keyword(node.child(0)->child(0) ? u" each " : u"each ");
                elementClass(*node.child(0), false);
                return;
            }
            // The flag tells number of x from the same command written by its name; without an
            // operand the name is printed below.
            if ((node.flags & NodeFlags::NumberOf) && node.child(0)) {
                keyword(u"number of ");
                expr(*node.child(0));
                return;
            }
            keyword(node.name);
            if (node.child(0)) {
                space();
                expr(*node.child(0));
            }
            return;
        default:
            return;
        }
    }

    // Only a view, so the caller's text has to live as long as the printer, which is one
    // PrettyPrint call.
    std::u16string_view lineEnd_;
    bool raw_ = false;
    StyledSource out_;
    // While printing, this and not the size of the text is where the next piece goes.
    size_t length_ = 0;  // of out_.text, written so far
    // Each identifier as first written, found by its name in any letter case: views of the
    // names in the tree, which outlives the printer.
    FoldedNameTable<FirstSpelling> spellings_;
    // The same spellings found by the very strings of the tree that were collected.
    SpelledNames spelledNames_;
};

}  // namespace

// The same printing as the longer form gives with rawTerms false.
StyledSource PrettyPrint(const Program& program, std::u16string_view lineEnd)
{
    return Printer(lineEnd).print(program);
}

// The printer and its views of the tree last only for this call. The result owns its text, so it
// does not depend on the program afterwards.
StyledSource PrettyPrint(const Program& program, std::u16string_view lineEnd, bool rawTerms)
{
    return Printer(lineEnd, rawTerms).print(program);
}

}  // namespace AppleScript

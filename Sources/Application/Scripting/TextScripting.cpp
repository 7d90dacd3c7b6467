/*
 * Lets scripts get, set, count and test for pieces of a script document's source, and reach its
 * selection and last error range. DispatchTextEvent picks a handler, which turns the specifier
 * into Pieces through Resolve; that works from the document inwards, finding the container's
 * ranges first and then the elements inside each. The ranges are offsets into the source at the
 * time of resolving, so they have to be used before the text changes, and ReplacePieces corrects
 * for its own edits. Scripts count from 1, the ranges from 0. Failures leave through Fail, and
 * kNotServed passes an event on.
 */
#include "Application/Scripting/TextScripting.h"

#include "Application/AppleEventHandlers.h"
#include "Application/Scripting/DocumentScripting.h"
#include "Application/Scripting/ScriptingEvent.h"
#include "Application/Scripting/ScriptingValues.h"
#include "Scripting/Scripting.h"
#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/XTLOSAScriptModel.h"

#include <QRandomGenerator>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace TextScripting {

using namespace ScriptingValues;

namespace {

constexpr DescType kClassDocument = FOUR_CHAR_CODE("docu");
constexpr DescType kClassCharacter = FOUR_CHAR_CODE("cha ");
constexpr DescType kClassWord = FOUR_CHAR_CODE("cwor");
constexpr DescType kClassParagraph = FOUR_CHAR_CODE("cpar");
constexpr DescType kClassInsertionPoint = FOUR_CHAR_CODE("cins");
constexpr DescType kClassText = FOUR_CHAR_CODE("ctxt");

// Property codes (the program's terminology).
constexpr DescType pClass = FOUR_CHAR_CODE("pcls");
constexpr DescType pAllProperties = FOUR_CHAR_CODE("pALL");
constexpr DescType kClassTextSelection = FOUR_CHAR_CODE("cTxS");
// The same code as kClassText. Whether "text" means the property or the class is told by the form
// of the specifier, which is why IsSourceTextOfDocument looks for a property specifier.
constexpr DescType pSourceText = FOUR_CHAR_CODE("ctxt");
constexpr DescType pSelection = FOUR_CHAR_CODE("asSL");
constexpr DescType pLastErrorRange = FOUR_CHAR_CODE("asER");
constexpr DescType pContents = FOUR_CHAR_CODE("pcnt");
constexpr DescType pCharacterRange = FOUR_CHAR_CODE("asRg");
constexpr DescType pBreakpoint = FOUR_CHAR_CODE("asBk");
constexpr DescType pCanBeBreakpoint = FOUR_CHAR_CODE("asBc");
constexpr DescType pDocument = FOUR_CHAR_CODE("docu");

constexpr FourCharCode kYes = FOUR_CHAR_CODE("yes ");
constexpr FourCharCode kNo = FOUR_CHAR_CODE("no  ");
constexpr FourCharCode kTemporary = FOUR_CHAR_CODE("tmpB");

// Offsets and lengths count UTF-16 units from 0, as QString does. An insertion point has length 0.
struct Range {
    int location = 0;
    int length = 0;
};

// Pieces of one document's source, in the order the specifier names them.
struct Pieces {
    ScriptDocumentBase* document = nullptr;
    DescType elementClass = kClassText;
    // Runs parallel to containers: the entries at one position of both lists belong together.
    QList<Range> ranges;
    // For each piece, the range of the container it is an element of: where the elements
    // before and after it are.
    QList<Range> containers;
    bool single = true;  // named by one index or ordinal: answers a value, not a list

    // Appends to both lists at once, which keeps them the same length; Neighbour relies on that
    // when it takes the container of a base piece.
    void add(const Range& range, const Range& container)
    {
        ranges.append(range);
        containers.append(container);
    }
};

bool IsPieceClass(DescType type)
{
    return type == kClassCharacter || type == kClassWord || type == kClassParagraph || type == kClassInsertionPoint
        || type == kClassText;
}

ScriptDocumentBase* DocumentOf(const AEDesc& specifier)
{
    QList<QObject*> objects;
    const OSErr err = Scripting::ObjectsByEvaluatingSpecifier(specifier, objects);
    // The caller has already settled that a document is meant, so kNotServed, which would pass the
    // event on, becomes "no such object".
    if (err == kNotServed)
        Fail(errAENoSuchObject);
    if (err != noErr)
        Fail(err);
    // Accepts exactly one object. One of another kind makes the cast null, and a closed document
    // is refused like one that is not there.
    auto* document = objects.size() == 1 ? qobject_cast<ScriptDocumentBase*>(objects.first()) : nullptr;
    if (!document || document->isClosed())
        Fail(errAENoSuchObject);
    return document;
}

// The source text property of a document: true, with the document, for "text of document …".
bool IsSourceTextOfDocument(const AEDesc& specifier, CAEDesc& document)
{
    DescType property = 0;
    // PropertySpecifier has to run first, as it fills in the property and the document that the
    // later tests read. The document counts only when the result is true.
    return PropertySpecifier(specifier, property, document) && property == pSourceText
        && DesiredClass(document) == kClassDocument;
}

// The elements of a class inside a range of the text, in text order. Words follow the
// Unicode word breaks and hold a letter or digit; paragraphs end at a line end (carriage
// return, line feed, both together, or a paragraph separator), which they leave out.
QList<Range> ElementsIn(const QString& text, Range within, DescType elementClass)
{
    QList<Range> elements;
    // Elements are looked for in this cut-out alone, so a container that starts in the middle of a
    // word begins with the rest of that word. Adding within.location turns positions in the part
    // back into positions in the source.
    const QString part = text.mid(within.location, within.length);
    switch (elementClass) {
    case kClassCharacter:
    case kClassText:
        for (int i = 0; i < part.size(); ++i)
            elements.append({within.location + i, 1});
        break;
    case kClassInsertionPoint:
        // There is one more insertion point than characters: "abc" has four, and an empty text has
        // one.
        for (int i = 0; i <= part.size(); ++i)
            elements.append({within.location + i, 0});
        break;
    case kClassWord: {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, part);
        int start = -1;
        finder.toStart();
        for (qsizetype at = finder.position(); at >= 0; at = finder.toNextBoundary()) {
            const auto reasons = finder.boundaryReasons();
            // The end is handled before the start because one boundary can close an item and open
            // the next. The other way round, the new start would overwrite the one still needed.
            if (start >= 0 && (reasons & QTextBoundaryFinder::EndOfItem)) {
                const QString word = part.mid(start, at - start);
                // Leaves out items made of signs alone: "a, b" gives the ranges {0, 1} and {3, 1}.
                if (std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLetterOrNumber(); }))
                    elements.append({within.location + start, int(at) - start});
                start = -1;
            }
            if (reasons & QTextBoundaryFinder::StartOfItem)
                start = int(at);
        }
        break;
    }
    case kClassParagraph: {
        // Start is where the current paragraph begins. With "a\r\nb\n" the return at 1 ends {0,
        // 1}, the next start is 3, and the last line feed ends {3, 1}: two paragraphs. An empty
        // text gives one paragraph of length 0.
        int start = 0;
        for (int i = 0; i < part.size(); ++i) {
            const QChar c = part.at(i);
            if (c != QLatin1Char('\r') && c != QLatin1Char('\n') && c != QChar(0x2029))
                continue;
            elements.append({within.location + start, i - start});
            // Steps over the line feed of a pair; otherwise it would end an extra, empty
            // paragraph.
            if (c == QLatin1Char('\r') && i + 1 < part.size() && part.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
        // A text that ends its last line has no empty paragraph after it.
        if (start < part.size() || elements.isEmpty())
            elements.append({within.location + start, int(part.size()) - start});
        break;
    }
    default:
        Fail(errAEWrongDataType);
    }
    return elements;
}

// An index as scripts give it (1 the first, -1 the last) into `count` elements; -1719 when it
// lies outside them.
int IndexOf(const AEDesc& key, int count)
{
    if (key.descriptorType == typeAbsoluteOrdinal) {
        FourCharCode ordinal = 0;
        AEGetDescData(&key, &ordinal, sizeof ordinal);
        // Has to come before the ordinals, since none of them has an answer among no elements:
        // "last", for one, would give -1.
        if (count == 0)
            Fail(errAEIllegalIndex);
        switch (ordinal) {
        case kAEFirst: return 0;
        case kAELast: return count - 1;
        // For an even count this is the earlier of the two in the middle: 4 elements give position
        // 1, the second.
        case kAEMiddle: return (count - 1) / 2;
        case kAEAny: return int(QRandomGenerator::global()->bounded(count));
        // "Every" has no single index and ends here too; Resolve handles it before it calls this
        // function.
        default: Fail(errAEBadKeyForm);
        }
    }
    AEDesc number{typeNull, nullptr};
    if (AECoerceDesc(&key, typeSInt32, &number) != noErr)
        Fail(errAEWrongDataType);
    SInt32 index = 0;
    AEGetDescData(&number, &index, sizeof index);
    AEDisposeDesc(&number);
    // With 5 elements -1 becomes 5 and -5 becomes 1, while -6 becomes 0 and is refused below. A
    // plain 0 is not shifted and is refused as well.
    if (index < 0)
        index += count + 1;
    if (index < 1 || index > count)
        Fail(errAEIllegalIndex);
    return index - 1;
}

// Declared ahead because Resolve and Neighbour call each other, and a test needs both its pieces
// and their properties.
Pieces Resolve(const AEDesc& specifier);
CAEDesc PieceProperty(const Pieces& pieces, const Range& range, DescType property);

// Tests nest this deep at most.
constexpr int kMaxTestDepth = 32;

// An operand of a whose test for one piece: the piece itself ("it") is its text, a property of
// the piece is that property's value, anything else is the value it is.
CAEDesc TestOperand(const Pieces& pieces, const Range& range, const AEDesc& operand)
{
    if (operand.descriptorType == typeObjectBeingExamined)
        return TextDesc(pieces.document->sourceString().mid(range.location, range.length));
    DescType property = 0;
    CAEDesc container;
    if (PropertySpecifier(operand, property, container)) {
        // Only properties of the piece under test can be read here. Another object's property
        // would need a lookup of its own, so it is refused as a bad test.
        if (container.GetType() != typeObjectBeingExamined)
            Fail(errAEBadTestKey);
        return PieceProperty(pieces, range, property);
    }
    if (operand.descriptorType == typeObjectSpecifier)
        Fail(errAEBadTestKey);
    CAEDesc value;
    // Copied so that the returned value owns its data and the operand stays with the caller.
    FailOSErr(AEDuplicateDesc(&operand, &value));
    return value;
}

// Whether the piece passes a whose test: comparisons of it or its properties with values,
// joined by and, or and not, compared as tests on documents compare.
bool PassesTest(const Pieces& pieces, const Range& range, const AEDesc& test, int depth = 0)
{
    // The outermost test has depth 0, so depth 32 still passes and 33 is refused. This bounds the
    // recursion for a test that arrives from another process.
    if (depth > kMaxTestDepth)
        Fail(errAEBadTestKey);
    if (test.descriptorType == typeCompDescriptor) {
        DescType relation = 0, actual = 0;
        Size size = 0;
        CAEDesc first, second;
        if (AEGetKeyPtr(&test, keyAECompOperator, typeEnumerated, &actual, &relation, sizeof relation, &size) != noErr
            || AEGetKeyDesc(&test, keyAEObject1, typeWildCard, &first) != noErr
            || AEGetKeyDesc(&test, keyAEObject2, typeWildCard, &second) != noErr)
            Fail(errAEBadTestKey);
        const CAEDesc left = TestOperand(pieces, range, first);
        const CAEDesc right = TestOperand(pieces, range, second);
        Boolean result = false;
        // Both operands are complete values by now, so the comparison needs neither the piece nor
        // the document.
        FailOSErr(Scripting::CompareValues(relation, left, right, &result));
        return result != 0;
    }
    if (test.descriptorType != typeLogicalDescriptor)
        Fail(errAEBadTestKey);
    DescType logic = 0, actual = 0;
    Size size = 0;
    CAEDesc terms;
    long count = 0;
    if (AEGetKeyPtr(&test, keyAELogicalOperator, typeEnumerated, &actual, &logic, sizeof logic, &size) != noErr
        || AEGetKeyDesc(&test, keyAELogicalTerms, typeAEList, &terms) != noErr || AECountItems(&terms, &count) != noErr)
        Fail(errAEBadTestKey);
    if (logic != kAEAND && logic != kAEOR && logic != kAENOT)
        Fail(errAENoSuchLogical);
    // Refused because "and" or "or" without terms would give a result with nothing tested, and
    // "not" turns round exactly one term.
    if (count == 0 || (logic == kAENOT && count != 1))
        Fail(errAEWrongNumberArgs);
    // Takes the terms in order and returns at the first that settles the result, so later terms
    // are neither evaluated nor checked for their form.
    for (long index = 1; index <= count; ++index) {
        CAEDesc term;
        if (AEGetNthDesc(&terms, index, typeWildCard, nullptr, &term) != noErr)
            Fail(errAEBadTestKey);
        const bool holds = PassesTest(pieces, range, term, depth + 1);
        if (logic == kAENOT)
            return !holds;
        if (logic == kAEAND && !holds)
            return false;
        if (logic == kAEOR && holds)
            return true;
    }
    // Reached when no term settled the matter: for "and" none was false, so the piece passes; for
    // "or" none was true, so it fails. A "not" has already returned from inside the loop.
    return logic == kAEAND;
}

// One boundary of a range ("characters 3 thru 8"): an element of the container, by index.
Range Boundary(const AEDesc& boundary, const QString& text, Range within, DescType fallbackClass)
{
    if (boundary.descriptorType != typeObjectSpecifier) {
        // A bare number counts in the range's own elements.
        const QList<Range> elements = ElementsIn(text, within, fallbackClass);
        // IndexOf fails for an index outside the list, so the position given to at() exists.
        return elements.at(IndexOf(boundary, int(elements.size())));
    }
    // The boundary's own container is not read: its index is counted inside the range's container,
    // given as within. SourceRangeSpecifier builds its ends to match.
    DescType form = 0, actual = 0;
    Size size = 0;
    CAEDesc key;
    if (AEGetKeyPtr(&boundary, keyAEKeyForm, typeEnumerated, &actual, &form, sizeof form, &size) != noErr
        || form != formAbsolutePosition || AEGetKeyDesc(&boundary, keyAEKeyData, typeWildCard, &key) != noErr)
        Fail(errAEBadKeyForm);
    // The boundary may be of another class than the range, as in words from one paragraph to
    // another, so its elements are listed by its own class.
    DescType elementClass = DesiredClass(boundary);
    if (!IsPieceClass(elementClass))
        elementClass = fallbackClass;
    const QList<Range> elements = ElementsIn(text, within, elementClass);
    return elements.at(IndexOf(key, int(elements.size())));
}

// "paragraph after paragraph 1 of …", "word before word 3 of …": the element of the class
// that comes right after (or before) the base piece, among the elements of the base's own
// container. Elements of another class than the base's are found by where they lie: the
// first that starts at or after the base's end, the last that ends at or before its start.
Pieces Neighbour(const AEDesc& base, const AEDesc& key, DescType elementClass)
{
    FourCharCode direction = 0;
    // The size is checked along with the type, so the copy below fills the whole code.
    if (key.descriptorType != typeEnumerated || AEGetDescDataSize(&key) != Size(sizeof direction))
        Fail(errAEBadKeyForm);
    AEGetDescData(&key, &direction, sizeof direction);
    if (direction != kAENext && direction != kAEPrevious)
        Fail(errAEBadKeyForm);
    if (!IsPieceClass(DesiredClass(base)))
        Fail(errAENoSuchObject);
    const Pieces bases = Resolve(base);
    // "After" and "before" need one place to start from, so a base such as "every word" or a range
    // of words is refused even if it holds one piece.
    if (!bases.single || bases.ranges.size() != 1)
        Fail(errAENotASingleObject);
    const Range& from = bases.ranges.first();
    const Range& within = bases.containers.first();
    const QList<Range> elements = ElementsIn(bases.document->sourceString(), within, elementClass);
    // Matters for insertion points: with length 0 the base starts at its own end and would be
    // found as its own neighbour. From the point at 4, "after" has to skip 4 and find 5.
    const auto isBase = [&from](const Range& element) {
        return element.location == from.location && element.length == from.length;
    };
    // Points into elements, so it is good while that list lives; the range is copied into the
    // result at the end.
    const Range* found = nullptr;
    if (direction == kAENext) {
        const auto it = std::find_if(elements.begin(), elements.end(), [&](const Range& element) {
            return !isBase(element) && element.location >= from.location + from.length;
        });
        found = it == elements.end() ? nullptr : &*it;
    } else {
        // Searched from the back, so the first match is the nearest one before the base.
        const auto it = std::find_if(elements.rbegin(), elements.rend(), [&](const Range& element) {
            return !isBase(element) && element.location + element.length <= from.location;
        });
        found = it == elements.rend() ? nullptr : &*it;
    }
    if (!found)
        Fail(errAENoSuchObject);
    Pieces pieces;
    pieces.document = bases.document;
    pieces.elementClass = elementClass;
    // Keeps the base's container, so the result can itself be the base of a further "after" or
    // "before" in the same stretch of text.
    pieces.add(*found, within);
    return pieces;
}

// Calls itself for the container until it reaches the source text of a document. For "word 2 of
// paragraph 3 of text of document 1" it finds the whole text first, then the paragraph, then the
// word inside it.
Pieces Resolve(const AEDesc& specifier)
{
    const DescType elementClass = DesiredClass(specifier);
    if (!IsPieceClass(elementClass))
        Fail(errAENoSuchObject);
    CAEDesc container, documentSpecifier;
    if (AEGetKeyDesc(&specifier, keyAEContainer, typeWildCard, &container) != noErr)
        Fail(errAENoSuchObject);
    DescType form = 0, actual = 0;
    Size size = 0;
    CAEDesc key;
    if (AEGetKeyPtr(&specifier, keyAEKeyForm, typeEnumerated, &actual, &form, sizeof form, &size) != noErr
        || AEGetKeyDesc(&specifier, keyAEKeyData, typeWildCard, &key) != noErr)
        Fail(errAEBadKeyForm);
    // The container of a relative element is the piece it is next to.
    if (form == formRelativePosition)
        return Neighbour(container, key, elementClass);

    Pieces outer;
    if (IsSourceTextOfDocument(container, documentSpecifier)) {
        outer.document = DocumentOf(documentSpecifier);
        const Range whole{0, int(outer.document->sourceString().size())};
        // The whole text has nothing around it, so it is recorded as its own container.
        outer.add(whole, whole);
    } else if (IsPieceClass(DesiredClass(container))) {
        outer = Resolve(container);
    } else {
        Fail(errAENoSuchObject);
    }
    const QString text = outer.document->sourceString();

    Pieces pieces;
    pieces.document = outer.document;
    pieces.elementClass = elementClass;
    // One level that names several makes the result a list: "word 1 of every paragraph" answers a
    // list though its own index is single.
    pieces.single = outer.single;
    // The key is applied afresh inside each outer range, so "word 1 of every paragraph" finds one
    // word per paragraph. An index that one of the ranges lacks fails the whole request.
    for (const Range& within : outer.ranges) {
        if (form == formAbsolutePosition) {
            // Stays 0 for a key that is a number, so such a key is not taken for "every".
            FourCharCode ordinal = 0;
            if (key.GetType() == typeAbsoluteOrdinal)
                AEGetDescData(&key, &ordinal, sizeof ordinal);
            const QList<Range> elements = ElementsIn(text, within, elementClass);
            if (ordinal == kAEAll) {
                for (const Range& element : elements)
                    pieces.add(element, within);
                pieces.single = false;
            } else {
                // "text 3 of …" is its third character.
                pieces.add(elements.at(IndexOf(key, int(elements.size()))), within);
            }
        } else if (form == formRange) {
            if (key.GetType() != typeRangeDescriptor)
                Fail(errAEWrongDataType);
            CAEDesc start, stop;
            if (AEGetKeyDesc(&key, keyAERangeStart, typeWildCard, &start) != noErr
                || AEGetKeyDesc(&key, keyAERangeStop, typeWildCard, &stop) != noErr)
                Fail(errAEWrongDataType);
            // A run of text has no unit of its own, so ends given as bare numbers count
            // characters.
            const DescType boundaryClass = elementClass == kClassText ? kClassCharacter : elementClass;
            Range first = Boundary(start, text, within, boundaryClass);
            Range last = Boundary(stop, text, within, boundaryClass);
            // The ends may come in either order: characters 8 thru 3 means the same as 3 thru 8.
            if (last.location < first.location)
                std::swap(first, last);
            const int end = last.location + last.length;
            if (elementClass == kClassText) {
                // A text from one element to another is one run of the source.
                pieces.add({first.location, end - first.location}, within);
            } else {
                // Keeps elements that lie wholly between the ends. The last condition drops an
                // insertion point at the very end unless the end is itself an insertion point:
                // from character 1 to character 3 the points 0, 1 and 2 are kept and 3 is not.
                for (const Range& element : ElementsIn(text, within, elementClass)) {
                    if (element.location >= first.location && element.location + element.length <= end
                        && !(element.length == 0 && element.location == end && last.length != 0))
                        pieces.add(element, within);
                }
                pieces.single = false;
            }
        } else if (form == formTest) {
            // paragraphs of text of document "A" whose it contains "return"
            Pieces candidates = pieces;
            candidates.ranges = ElementsIn(text, within, elementClass);
            for (const Range& element : candidates.ranges) {
                if (PassesTest(candidates, element, key))
                    pieces.add(element, within);
            }
            // A test answers a list however many elements pass, even one or none.
            pieces.single = false;
        } else {
            Fail(errAEBadKeyForm);
        }
    }
    return pieces;
}

QString TextOf(const Pieces& pieces, const Range& range)
{
    return pieces.document->sourceString().mid(range.location, range.length);
}

// The paragraph of the statement that holds the range's first character; -1 when the
// document has no debugging on.
SInt32 StatementOf(ScriptDocumentBase* document, const Range& range)
{
    // Without an editor model the answer is -1, so a caller that gets 0 or more may use
    // editorModel() without checking it again.
    if (!document || !document->isDebuggable() || !document->editorModel())
        return -1;
    return document->editorModel()->offsetToStatement(range.location);
}

CAEDesc PieceProperty(const Pieces& pieces, const Range& range, DescType property)
{
    ScriptDocumentBase* document = pieces.document;
    switch (property) {
    case pClass:
        return CodeDesc(typeType, pieces.elementClass);
    case pAllProperties:
        // Asks this function again for each declared property, so the record agrees with what the
        // single properties answer.
        return PropertiesRecord(DeclaredProperties(pieces.elementClass),
                                [&](DescType code) { return PieceProperty(pieces, range, code); });
    case pContents:
        return TextDesc(TextOf(pieces, range));
    case pCharacterRange:
        // The second number is a length, not an end: a piece of 3 characters at offset 4 answers
        // {5, 3}.
        return IntegerListDesc({SInt32(range.location + 1), SInt32(range.length)});
    case pDocument: {
        CAEDesc specifier;
        MakeDocumentSpecifier(document, &specifier);
        return specifier;
    }
    case pBreakpoint: {
        const SInt32 statement = StatementOf(document, range);
        if (statement < 0)
            return CodeDesc(typeEnumerated, kNo);
        const SInt32 state = document->editorModel()->paragraphBP(statement);
        // The editor model uses 1 for a lasting breakpoint and 2 for a temporary one, the same
        // numbers HandleGetOrSet writes when it sets this property.
        return CodeDesc(typeEnumerated, state == 1 ? kYes : state == 2 ? kTemporary : kNo);
    }
    case pCanBeBreakpoint: {
        const SInt32 statement = StatementOf(document, range);
        return BooleanDesc(statement >= 0 && document->editorModel()->paragraphCanBeBP(statement));
    }
    default:
        Fail(errAENoSuchObject);
    }
}

// The answer for each piece, as one value or as a list.
template <typename Answer>
CAEDesc Answers(const Pieces& pieces, Answer answer)
{
    // Both conditions are needed: "every word" in a text of one word holds one range but is not
    // single, so it still answers a list.
    if (pieces.single && pieces.ranges.size() == 1)
        return answer(pieces.ranges.first());
    CAEDesc list;
    FailOSErr(AECreateList(nullptr, 0, false, &list));
    for (const Range& range : pieces.ranges) {
        const CAEDesc value = answer(range);
        FailOSErr(AEPutDesc(&list, 0, &value));
    }
    return list;
}

// Puts the text in place of each piece. The ranges are those of the text before the command,
// so each later piece moves by what the earlier ones added; the offset belongs to this one
// command and this one text.
void ReplacePieces(const Pieces& pieces, const QString& given)
{
    ScriptDocumentBase* document = pieces.document;
    // Comes before the first edit, so a document that refuses changes is left as it was.
    FailUnlessTextCanChange(document);
    QString text = given;
    // The pair goes first; replaced singly, its return would leave two line feeds for one line
    // end. The size of the converted text is what the offsets below are worked out from.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QList<Range> ranges = pieces.ranges;
    // The running offset is right only when the edits go from the front to the back, and the
    // specifier need not name the pieces in that order.
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.location < b.location; });
    int offset = 0;
    int previousEnd = -1;
    for (const Range& range : ranges) {
        // A piece that begins exactly where the last one ended is still replaced, as the two only
        // touch.
        if (range.location < previousEnd)
            continue;  // overlapping pieces change once
        document->editorModel()->replaceCharacters({range.location + offset, range.length}, text);
        // Replacing {0, 3} and {4, 3} by one character makes the offset -2 after the first edit,
        // so the second is made at 2.
        offset += int(text.size()) - range.length;
        // Kept in positions of the old text, like the ranges it is compared with, so the offset is
        // left out of it.
        previousEnd = range.location + range.length;
    }
    document->editorModel()->flushPendingEdit();
    document->makeDirty();
}

// Selection properties: "character range of selection of document …" and its contents, and
// the same of the document's last error range, which names a range of the source and can't be
// changed (-1728 while there is no last error).
OSErr SelectionProperty(ScriptDocumentBase* document, DescType selection, DescType property, bool set,
                        const AppleEvent* event, AppleEvent* reply)
{
    const bool modifiable = selection == pSelection;
    int start = 0, end = 0;
    if (modifiable) {
        document->selectedRange(start, end);
    } else {
        int length = 0;
        if (!DocumentScripting::LastErrorRange(document, start, length))
            Fail(errAENoSuchObject);
        // Both sources now give a start and an end, counted from 0, and the rest of the function
        // need not know which one it has.
        end = start + length;
    }
    // Serves a single property and, as the callback of PropertiesRecord, the record of them all,
    // so both give the same values.
    const auto valueOf = [&](DescType code) -> CAEDesc {
        switch (code) {
        case pClass: return CodeDesc(typeType, kClassTextSelection);
        case pCharacterRange: return IntegerListDesc({SInt32(start + 1), SInt32(end - start)});
        case pContents: return TextDesc(document->sourceString().mid(start, end - start));
        default: Fail(errAENoSuchObject);
        }
    };
    if (!set) {
        if (property == pAllProperties)
            PutResult(reply, PropertiesRecord(DeclaredProperties(kClassTextSelection), valueOf));
        else
            PutResult(reply, valueOf(property));
        return noErr;
    }
    // For the last error range this stops the two properties the switch below would change. Its
    // remaining cases only fail, so they can serve both kinds.
    if (!modifiable && (property == pCharacterRange || property == pContents))
        Fail(kNotModifiable,
             QStringLiteral("Can’t set %1 of the last error range of document “%2”: the range an error points at can’t be changed.")
                 .arg(property == pCharacterRange ? QStringLiteral("character range") : QStringLiteral("contents"),
                      document->displayName()));
    CAEDesc value;
    if (!Parameter(event, keyAEData, value))
        Fail(errAEParamMissed);
    switch (property) {
    case pCharacterRange: {
        const QList<SInt32> range = IntegerListOfValue(value, 2);
        const long length = document->sourceString().size();
        // The length is compared with what is left after the start, which avoids adding two large
        // numbers that could overflow. In a text of 10 characters {11, 0} is allowed and means the
        // end, while {10, 2} reaches one too far and fails.
        if (range[0] < 1 || range[1] < 0 || range[0] - 1 > length || range[1] > length - (range[0] - 1))
            Fail(errAEIllegalIndex);
        // Turns the script's start and length into a start and an end from 0: {3, 4} selects from
        // 2 to 6.
        document->setSelectedRange(range[0] - 1, range[0] - 1 + range[1]);
        return noErr;
    }
    case pContents:
        // Checked before the value is read as text and inserted. Setting the character range above
        // needs no such check, since it moves the selection and leaves the source alone.
        FailUnlessTextCanChange(document);
        document->insertSourceString(TextOfValue(value));
        return noErr;
    case pClass:
    case pAllProperties:
        Fail(kNotModifiable);
    default:
        Fail(errAENoSuchObject);
    }
}

OSErr HandleGetOrSet(const ScriptingEvent& request, AppleEvent* reply, bool set)
{
    const CAEDesc* direct = request.direct();
    if (!direct)
        return kNotServed;
    const AppleEvent* event = request.event();
    if (request.isPropertySpecifier()) {
        const DescType property = request.property();
        const CAEDesc& container = request.propertyContainer();
        CAEDesc documentSpecifier;
        DescType selection = 0;
        // A selection property is two steps deep, a property of the property "selection" of a
        // document, so the container has to be a property itself before it is taken apart.
        if (request.propertyContainerClass() == cProperty && PropertySpecifier(container, selection, documentSpecifier)
            && (selection == pSelection || selection == pLastErrorRange) && DesiredClass(documentSpecifier) == kClassDocument)
            return SelectionProperty(DocumentOf(documentSpecifier), selection, property, set, event, reply);
        // Also passes on "text of document 1", a property whose container is a document and not a
        // piece. What is left below has pieces as its container.
        if (!IsPieceClass(request.propertyContainerClass()))
            return kNotServed;
        const Pieces pieces = Resolve(container);
        if (!set) {
            PutResult(reply, Answers(pieces, [&](const Range& range) { return PieceProperty(pieces, range, property); }));
            return noErr;
        }
        CAEDesc value;
        if (!Parameter(event, keyAEData, value))
            Fail(errAEParamMissed);
        if (property == pContents) {
            ReplacePieces(pieces, TextOfValue(value));
            return noErr;
        }
        if (property != pBreakpoint) {
            // The getter runs only for its failure. A test may have matched nothing, and value(0)
            // then gives an empty range at 0, where first() would need an element.
            PieceProperty(pieces, pieces.ranges.value(0), property);  // -1728 for a property pieces lack
            Fail(kNotModifiable);
        }
        // Enumerators are codes; anything else is of the wrong kind. Without debugging on,
        // breakpoints are left alone and nothing is reported.
        const FourCharCode code = CodeOfValue(value);
        // The two setting codes give the states PieceProperty reads back; any other code, "no"
        // among them, clears the breakpoint.
        const SInt32 state = code == kTemporary ? 2 : code == kYes ? 1 : 0;
        // A breakpoint goes only where a statement can stop, as in the gutter: a line that
        // cannot hold one refuses the command before any piece changes.
        if (state != 0)
            for (const Range& range : pieces.ranges) {
                // A negative number means the document has no debugging on, so the piece is passed
                // over here and again in the loop that makes the changes. Statements count from 0,
                // which is why the message adds 1.
                const SInt32 statement = StatementOf(pieces.document, range);
                if (statement >= 0 && !pieces.document->editorModel()->paragraphCanBeBP(statement))
                    Fail(kNotModifiable,
                         QStringLiteral("Cannot set a breakpoint on line %1 because it holds no statement that can stop.")
                             .arg(statement + 1));
            }
        for (const Range& range : pieces.ranges) {
            const SInt32 statement = StatementOf(pieces.document, range);
            if (statement >= 0)
                pieces.document->editorModel()->setParagraphBP(statement, state);
        }
        return noErr;
    }
    if (!IsPieceClass(request.directClass()))
        return kNotServed;
    const Pieces pieces = Resolve(*direct);
    if (set) {
        CAEDesc value;
        if (!Parameter(event, keyAEData, value))
            Fail(errAEParamMissed);
        // Setting a piece itself does the same as setting its contents.
        ReplacePieces(pieces, TextOfValue(value));
        return noErr;
    }
    const DescType requested = RequestedType(event);
    // A script that asks for references gets specifiers it can use again; any other wish, or none,
    // gets the text. The choice is made for each piece, so a list is of one kind throughout.
    PutResult(reply, Answers(pieces, [&](const Range& range) {
        if (requested == FOUR_CHAR_CODE("obj "))
            return SourceRangeSpecifier(pieces.document, range.location, range.length);
        return TextDesc(TextOf(pieces, range));
    }));
    return noErr;
}

// "count paragraphs of text of document …": the elements of a class in each piece named.
OSErr HandleCount(const AppleEvent* event, AppleEvent* reply)
{
    CAEDesc kind, direct, documentSpecifier;
    // The class to count arrives as a parameter of its own, apart from the direct object that says
    // where to count. If either is absent the event is passed on, not failed.
    if (!Parameter(event, keyAEObjectClass, kind) || kind.GetType() != typeType || !Parameter(event, keyDirectObject, direct))
        return kNotServed;
    const DescType elementClass = CodeOfValue(kind);
    if (!IsPieceClass(elementClass))
        return kNotServed;
    QList<Range> ranges;
    ScriptDocumentBase* document = nullptr;
    if (IsSourceTextOfDocument(direct, documentSpecifier)) {
        document = DocumentOf(documentSpecifier);
        // The whole text counts as one range, so both branches end in the same loop.
        ranges = {{0, int(document->sourceString().size())}};
    } else if (IsPieceClass(DesiredClass(direct))) {
        const Pieces pieces = Resolve(direct);
        document = pieces.document;
        ranges = pieces.ranges;
    } else {
        return kNotServed;
    }
    const QString text = document->sourceString();
    SInt32 count = 0;
    for (const Range& range : ranges)
        count += SInt32(ElementsIn(text, range, elementClass).size());
    PutResult(reply, IntegerDesc(count));
    return noErr;
}

// "exists paragraph 3 of text of document …": whether the pieces named are there.
OSErr HandleExists(const AppleEvent* event, AppleEvent* reply)
{
    CAEDesc direct;
    // Checked outside the try block, so a question about another kind of object is passed on
    // instead of being answered with false.
    if (!Parameter(event, keyDirectObject, direct) || !IsPieceClass(DesiredClass(direct)))
        return kNotServed;
    bool exists = false;
    try {
        // An index that is not there makes Resolve fail, while a test nothing passes gives an
        // empty list; both have to answer false.
        exists = !Resolve(direct).ranges.isEmpty();
    } catch (...) {
        exists = false;  // a piece, or the document holding it, that is not there
    }
    PutResult(reply, BooleanDesc(exists));
    return noErr;
}

}  // namespace

// Called before edits of pieces and of the selection's contents, so both follow the same rule. It
// returns only when the change may go ahead.
void FailUnlessTextCanChange(ScriptDocumentBase* document)
{
    if (!document->isEditable())
        Fail(kNotModifiable, QStringLiteral("The text of “%1” can’t be changed: it is a script handed over to be "
                                            "debugged.")
                                 .arg(document->displayName()));
    // Only kStateStopped and state 0 allow a change; in any other state the edit is refused
    // without a message of its own.
    if (document->state() != kStateStopped && document->state() != 0)
        Fail(kNotModifiable);
}

// The way back from a range to a specifier that Resolve understands. Offset 4 becomes insertion
// point 5 for length 0, character 5 for length 1, and characters 5 thru 7 for length 3.
CAEDesc SourceRangeSpecifier(ScriptDocumentBase* document, int location, int length)
{
    CAEDesc documentSpecifier, property, text;
    MakeDocumentSpecifier(document, &documentSpecifier);
    const DescType sourceText = pSourceText;
    property.Set(typeType, &sourceText, sizeof sourceText);
    FailOSErr(CreateObjSpecifier(cProperty, &documentSpecifier, formPropertyID, &property, false, &text));
    auto indexSpecifier = [&text](DescType elementClass, SInt32 index) {
        CAEDesc key, specifier, container;
        // Each specifier gets its own copy of the text specifier as container, and the captured
        // one stays whole.
        container.Copy(&text);
        key.Set(typeSInt32, &index, sizeof index);
        FailOSErr(CreateObjSpecifier(elementClass, &container, formAbsolutePosition, &key, false, &specifier));
        return specifier;
    };
    if (length == 0)
        return indexSpecifier(kClassInsertionPoint, location + 1);
    if (length == 1)
        return indexSpecifier(kClassCharacter, location + 1);
    // The range's ends are characters of the current container.
    CAEDesc startContainer, stopContainer, start, stop, startKey, stopKey;
    // Both ends count from 1 and are included in the range, so the last is location + length with
    // nothing added.
    const SInt32 first = location + 1, last = location + length;
    startKey.Set(typeSInt32, &first, sizeof first);
    stopKey.Set(typeSInt32, &last, sizeof last);
    // The current container stands for the container of the range, here the document's text, so
    // the ends need not repeat the whole specifier.
    startContainer.Set(typeCurrentContainer, nullptr, 0);
    stopContainer.Set(typeCurrentContainer, nullptr, 0);
    FailOSErr(CreateObjSpecifier(kClassCharacter, &startContainer, formAbsolutePosition, &startKey, false, &start));
    FailOSErr(CreateObjSpecifier(kClassCharacter, &stopContainer, formAbsolutePosition, &stopKey, false, &stop));
    CAEDesc range, specifier;
    FailOSErr(CreateRangeDescriptor(&start, &stop, false, &range));
    FailOSErr(CreateObjSpecifier(kClassCharacter, &text, formRange, &range, false, &specifier));
    return specifier;
}

CAEDesc RangeInRequestedForm(ScriptDocumentBase* document, int location, int length, DescType requested,
                             AppleEvent* reply)
{
    if (requested == FOUR_CHAR_CODE("QDpt")) {
        const Boolean yes = 1;
        // A caller may pass no reply, or one with a null descriptor when no answer is wanted; the
        // flag is then left out, but the list is still returned.
        if (reply && reply->descriptorType != typeNull)
            AEPutParamPtr(reply, FOUR_CHAR_CODE("idas"), typeBoolean, &yes, sizeof yes);
        return IntegerListDesc({SInt32(location + 1), SInt32(length)});
    }
    if (requested == FOUR_CHAR_CODE("obj "))
        return SourceRangeSpecifier(document, location, length);
    return TextDesc(document->sourceString().mid(location, length));
}

bool SelectSpecifiedPiece(ScriptDocumentBase* document, const AEDesc& specifier)
{
    // False means the specifier names no piece of text, so the caller can try another reading. A
    // piece that cannot be resolved or selected fails instead.
    if (!IsPieceClass(DesiredClass(specifier)))
        return false;
    const Pieces pieces = Resolve(specifier);
    // The selection is set in the document given, so a piece of another document's text, or a test
    // that matched nothing, is refused.
    if (pieces.document != document || pieces.ranges.isEmpty())
        Fail(kNotModifiable);
    // The selection is one stretch, so several pieces are covered from the start of the first to
    // the end of the last: {0, 3} and {8, 4} select 0 to 12, with what lies between.
    const Range& first = pieces.ranges.first();
    const Range& last = pieces.ranges.last();
    document->setSelectedRange(first.location, last.location + last.length);
    return true;
}

OSErr DispatchTextEvent(const ScriptingEvent& request, AppleEvent* reply)
{
    if (request.eventClass() != kAECoreSuite)
        return kNotServed;
    const AEEventID eventID = request.eventID();
    // Count and exists are handed on without a look at the class; their handlers return kNotServed
    // themselves when no piece of text is meant.
    if (eventID == kAECountElements)
        return Answering(reply, [&] { return HandleCount(request.event(), reply); });
    if (eventID == kAEDoObjectsExist)
        return Answering(reply, [&] { return HandleExists(request.event(), reply); });
    if (eventID != kAEGetData && eventID != kAESetData)
        return kNotServed;
    return Answering(reply, [&] { return HandleGetOrSet(request, reply, eventID == kAESetData); });
}

}  // namespace TextScripting

/*
 * Picks elements and properties out of plain values. GetElement first tries DirectElement, which
 * indexes a list or text without splitting it, and otherwise has ElementsOf build the full set and
 * applies the reference's form to that. A range whose bounds are themselves references goes to
 * RangeBetweenElements, which cuts a text by character spans, or turns list bounds into plain keys
 * and calls GetElement again. GetValueProperty answers properties by name. Positions are 1-based
 * with 0 meaning no such element, and failures are thrown as CantGetError carrying the reference
 * that was asked for.
 */
#include "engine/Elements.h"

#include "engine/DateTime.h"
#include "engine/ScriptError.h"
#include "engine/TextRules.h"
#include "engine/TypeNames.h"
#include "engine/UnicodeText.h"
#include "Files/HFSPaths.h"

#include <algorithm>
#include <optional>
#include <sys/stat.h>

namespace AppleScript {

namespace {

ValueList TextValues(const std::vector<std::u16string>& parts)
{
    ValueList values;
    values.reserve(parts.size());
    for (const auto& part : parts)
        values.push_back(Value::Text(part));
    return values;
}

// Decides which list items a class filter keeps. Item keeps everything, number and text are asked
// of the value itself, and any other class must equal exactly what ClassOf gives.
bool MatchesClass(const Value& value, FourCharCode elementClass)
{
    switch (elementClass) {
    case Codes::Item:
        return true;
    case Codes::Number:
        return value.isNumber();
    case Codes::Text:
        return value.kind() == ValueKind::Text;
    default:
        return ClassOf(value) == elementClass;
    }
}

// Turns the key of an index or range bound into an integer. Any kind of key other than an integer
// or a whole real is an error, so callers need no check of their own.
int64_t IndexOf(const Value& key, const ReferenceData& reference)
{
    if (key.kind() == ValueKind::Integer)
        return key.integer();
    if (key.kind() == ValueKind::Real) {
        int32_t n = 0;
        // Comparing the integer with the real it came from lets only whole numbers through: 2.0
        // picks element 2, while 2.5 falls to the throw below.
        if (RealToInteger(key.real(), n) && double(n) == key.real())
            return n;
    }
    throw CantGetError(ReferenceValue(reference));
}

// The 1-based position an index or ordinal reference picks among `count` elements; 0 when
// there is none.
int64_t PickPosition(const ReferenceData& reference, int64_t count, const ElementContext& context)
{
    if (reference.form == KeyForm::Index)
        return ResolveIndex(IndexOf(reference.key, reference), count);
    // An ordinal's key is normally a constant. With any other kind `which` stays 0, matches none
    // of the cases below and ends as "no element", except for an integer, which is resolved like
    // an index.
    FourCharCode which = reference.key.kind() == ValueKind::Constant ? reference.key.constantCode() : 0;
    if (reference.key.kind() == ValueKind::Integer)
        return ResolveIndex(reference.key.integer(), count);
    if (count > 0 && which == Codes::First)
        return 1;
    if (count > 0 && which == Codes::Last)
        return count;
    // Rounds up for an odd count and takes the lower of the two middle elements for an even one: 5
    // gives 3, 4 gives 2.
    if (count > 0 && which == Codes::Middle)
        return (count + 1) / 2;
    // randomBelow answers from 0 up to count - 1, so adding 1 gives a valid position; the count >
    // 0 test keeps it from being asked for a number below zero elements.
    if (count > 0 && which == Codes::Some)
        return 1 + int64_t(context.randomBelow(uint32_t(count)));
    return 0;
}

// An item of a list or a character of a text, picked without building every element.
std::optional<Value> DirectElement(const ReferenceData& reference, const ElementContext& context)
{
    // An empty optional means "not handled here", and GetElement then takes the general path. A
    // position out of range is different: it throws at once.
    if (reference.form != KeyForm::Index && reference.form != KeyForm::Ordinal)
        return std::nullopt;
    const Value& container = reference.container;
    // Only the class item can be indexed straight away; any other class must first be filtered,
    // because its nth element need not be the nth item.
    if (container.kind() == ValueKind::List && reference.elementClass == Codes::Item) {
        const auto& items = container.list()->items;
        int64_t i = PickPosition(reference, int64_t(items.size()), context);
        if (i == 0)
            throw CantGetError(ReferenceValue(reference));
        return items[size_t(i - 1)];
    }
    if (container.kind() == ValueKind::Text
        && (reference.elementClass == Codes::Item || reference.elementClass == Codes::Character)) {
        const auto& text = container.text();
        int64_t i = PickPosition(reference, int64_t(CountCharacters(text)), context);
        if (i == 0)
            throw CantGetError(ReferenceValue(reference));
        return Value::Text(std::u16string(CharacterAt(text, size_t(i))));
    }
    return std::nullopt;
}

// The pieces of a text as their spans in it: each piece is looked for after the previous one,
// so that what lies between them (delimiters, spaces, punctuation) falls outside every span.
std::vector<std::pair<size_t, size_t>> PieceSpans(std::u16string_view text, const std::vector<std::u16string>& pieces)
{
    std::vector<std::pair<size_t, size_t>> spans;
    spans.reserve(pieces.size());
    size_t from = 0;
    for (const auto& piece : pieces) {
        size_t at = text.find(piece, from);
        // A piece that is not found still gets a span, placed where the search stood. That keeps
        // one span per piece, which BoundSpan relies on when it uses a piece's position as an
        // index into the spans.
        if (at == std::u16string_view::npos)
            at = from;
        // For "a b a" with the words a, b, a the spans are (0,1), (2,3), (4,5). Searching on from
        // the end of the previous piece is what keeps the third word from matching the first "a"
        // again.
        spans.emplace_back(at, at + piece.size());
        from = at + piece.size();
    }
    return spans;
}

// Splits by the same rules as the text branch of ElementsOf, and the two must stay in step, or a
// range's bounds would be counted differently from its elements. A class that text does not have
// gives no pieces.
std::vector<std::u16string> TextPieces(std::u16string_view text, FourCharCode elementClass, const CoercionContext& coercion)
{
    switch (elementClass) {
    case Codes::Item:
    case Codes::Character:
    case Codes::Text:
        return SplitCharacters(text);
    case Codes::Word:
        return SplitWords(text);
    case Codes::Paragraph:
        return SplitParagraphs(text);
    case Codes::TextItem:
        return SplitTextItems(text, coercion.textItemDelimiters, coercion.considerations);
    default:
        return {};
    }
}

// The span of text a bound of a range stands for: an index counts the range's elements, an
// element (text 1 thru text item -2 of p) is that element of the text.
std::pair<size_t, size_t> BoundSpan(const Value& bound, const ReferenceData& range, const ElementContext& context)
{
    const auto& text = range.container.text();
    // An index counts the range's own elements (characters for a range of text).
    FourCharCode elementClass = range.elementClass == Codes::Text ? Codes::Character : range.elementClass;
    ReferenceData pick;
    if (bound.kind() == ValueKind::Reference) {
        pick = *bound.reference();
        elementClass = pick.elementClass;
    } else {
        pick.form = KeyForm::Index;
        pick.key = bound;
    }
    // Whatever container a bound's reference names is replaced by the range's own, so both spans
    // are offsets into the same text and can be compared.
    pick.container = range.container;
    const auto pieces = TextPieces(text, elementClass, context.coercion);
    if (pieces.empty() && !text.empty() && elementClass != Codes::Character)
        throw CantGetError(ReferenceValue(range));
    const int64_t i = PickPosition(pick, int64_t(pieces.size()), context);
    if (i == 0)
        throw CantGetError(ReferenceValue(range));
    // Position i was resolved against the pieces, and there is one span per piece, so i - 1 is a
    // valid index here.
    return PieceSpans(text, pieces)[size_t(i - 1)];
}

// A range whose bounds are elements of its container: for a text, everything from the start
// of the first bound to the end of the second; for a list, the items between the bounds' items.
Value RangeBetweenElements(const ReferenceData& reference, const ElementContext& context)
{
    const Value& container = reference.container;
    if (container.kind() == ValueKind::Text) {
        auto first = BoundSpan(reference.key, reference, context);
        auto last = BoundSpan(reference.rangeEnd, reference, context);
        // In "one two three", word 3 thru word 1 gives (8,13) and (0,3). As 3 < 8 the two are
        // swapped, and the cut runs from 0 to 13.
        if (last.second < first.first)
            std::swap(first, last);  // bounds written the wrong way round
        const size_t start = first.first;
        // The bounds may overlap, and the second may end before the first does: word 1 thru
        // character 1 of "one two" gives (0,3) and (0,1), and the larger end keeps the whole word.
        const size_t end = std::max(first.second, last.second);
        const std::u16string part = container.text().substr(start, end - start);
        if (reference.elementClass == Codes::Text)
            return Value::Text(part);
        // Any class but text is split from the part that was cut out, not from the whole
        // container, so the result is a list of the elements found inside the cut.
        return Value::List(TextValues(TextPieces(part, reference.elementClass, context.coercion)));
    }
    // Reduces a bound such as item 2 to its key, 2. A bound must be of the range's own class or an
    // item; a plain value passes through unchanged.
    auto indexOf = [&](const Value& bound) -> Value {
        if (bound.kind() != ValueKind::Reference)
            return bound;
        const ReferenceData& element = *bound.reference();
        if (element.elementClass != reference.elementClass && element.elementClass != Codes::Item)
            throw CantGetError(ReferenceValue(reference));
        return element.key;
    };
    ReferenceData plain = reference;
    plain.key = indexOf(reference.key);
    plain.rangeEnd = indexOf(reference.rangeEnd);
    // A key that is still a reference after one step is refused. This guarantees that the call
    // below takes GetElement's plain range branch and does not come back here.
    if (plain.key.kind() == ValueKind::Reference || plain.rangeEnd.kind() == ValueKind::Reference)
        throw CantGetError(ReferenceValue(reference));
    return GetElement(plain, context);
}

}  // namespace

// A negative index counts from the end: with 5 elements -1 becomes 5 and -5 becomes 1, while -6
// becomes 0, the same answer as for 0 or 6. An empty container has no valid index.
int64_t ResolveIndex(int64_t index, int64_t count)
{
    if (index < 0)
        index = count + 1 + index;
    return (index >= 1 && index <= count) ? index : 0;
}

// `known` tells "this container cannot have such elements" apart from "it has none just now".
// GetElement makes an error of the first only, so asking for every element of a class that a list
// lacks gives an empty list.
ValueList ElementsOf(const Value& container, FourCharCode elementClass, const CoercionContext& coercion, bool* known)
{
    if (known)
        *known = true;
    if (container.kind() == ValueKind::Text) {
        const auto& text = container.text();
        switch (elementClass) {
        case Codes::Item:
        case Codes::Character:
        case Codes::Text:
            return TextValues(SplitCharacters(text));
        case Codes::Word:
            return TextValues(SplitWords(text));
        case Codes::Paragraph:
            return TextValues(SplitParagraphs(text));
        case Codes::TextItem:
            return TextValues(SplitTextItems(text, coercion.textItemDelimiters, coercion.considerations));
        default:
            break;
        }
    } else if (container.kind() == ValueKind::List || container.kind() == ValueKind::Record) {
        auto items = CoerceToListItems(container);
        // A record has items but no elements of any other class. It still counts as known, so the
        // answer is empty rather than an error.
        if (container.kind() == ValueKind::Record && elementClass != Codes::Item)
            items.clear();
        ValueList result;
        // `items` is a separate vector, so moving values out of it leaves the container's own list
        // as it was.
        for (auto& item : items)
            if (MatchesClass(item, elementClass))
                result.push_back(std::move(item));
        return result;
    }
    if (known)
        *known = false;
    return {};
}

// Counts a text in characters and a record in fields. A value that is no container counts as one
// element.
int64_t CountElements(const Value& container, const CoercionContext&)
{
    switch (container.kind()) {
    case ValueKind::List:
        return int64_t(container.list()->items.size());
    case ValueKind::Record:
        return int64_t(container.record()->fields.size());
    case ValueKind::Text:
        return int64_t(CountCharacters(container.text()));
    default:
        return 1;
    }
}

Value GetElement(const ReferenceData& reference, const ElementContext& context)
{
    if (auto element = DirectElement(reference, context))
        return *element;
    const Value& container = reference.container;
    bool known = false;
    auto elements = ElementsOf(container, reference.elementClass, context.coercion, &known);
    if (!known)
        throw CantGetError(ReferenceValue(reference));
    const auto count = int64_t(elements.size());
    switch (reference.form) {
    case KeyForm::Index:
    case KeyForm::Ordinal: {
        int64_t i = PickPosition(reference, count, context);
        if (i == 0)
            throw CantGetError(ReferenceValue(reference));
        return elements[size_t(i - 1)];
    }
    case KeyForm::Range: {
        // Bounds that are references cannot go through IndexOf, which would throw. The class has
        // already been checked against the container by this point.
        if (reference.key.kind() == ValueKind::Reference || reference.rangeEnd.kind() == ValueKind::Reference)
            return RangeBetweenElements(reference, context);
        int64_t a = ResolveIndex(IndexOf(reference.key, reference), count);
        int64_t b = ResolveIndex(IndexOf(reference.rangeEnd, reference), count);
        if (a == 0 || b == 0)
            throw CantGetError(ReferenceValue(reference));
        if (a > b)
            std::swap(a, b);
        // Both ends are included: 3 thru -1 of five elements gives a = 3 and b = 5, so the slice
        // covers offsets 2 up to but not including 5. After the swap above, 4 thru 2 gives
        // elements 2 to 4 in their usual order.
        ValueList slice(elements.begin() + (a - 1), elements.begin() + b);
        // A range of class text gives one joined text, where the other classes give a list.
        if (reference.elementClass == Codes::Text && container.kind() == ValueKind::Text) {
            std::u16string text;
            for (const auto& part : slice)
                text += part.text();
            return Value::Text(text);
        }
        return Value::List(std::move(slice));
    }
    case KeyForm::Every:
        return Value::List(std::move(elements));
    default:
        throw CantGetError(ReferenceValue(reference));
    }
}

namespace {

// The slash-separated path of a file's path as the language keeps it: a POSIX path stays as
// it is, an HFS-style path ("Macintosh HD:Users:me:") is turned round. A folder's path ends
// with a slash, as a folder's HFS path ends with its colon; nothing when the path names no
// place on this machine.
std::optional<std::u16string> PosixPathOf(const std::u16string& path)
{
    std::string posix;
    const std::string text = ToUtf8(path);
    if (!text.empty() && text[0] == '/')
        posix = text;
    else if (text.empty() || Files::HFSPathToPosixPath(text, posix) != noErr)
        return std::nullopt;
    struct stat info {};
    // A trailing colon marks a folder even if nothing exists at that place; otherwise the disk is
    // asked, and stat follows symbolic links, so a link to a folder counts as one. The size test
    // leaves out "/", which already ends in its slash.
    const bool folder = (!text.empty() && text.back() == ':')
        || (posix.size() > 1 && ::stat(posix.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
    if (folder && posix.back() != '/')
        posix.push_back('/');
    return FromUtf8(posix);
}

}  // namespace

// Names are compared exactly, so the caller must pass them already folded to lower case. A
// property unknown for the container's kind breaks out of the switch and reaches the final fail().
Value GetValueProperty(const Value& container, std::u16string_view name, [[maybe_unused]] const ElementContext& context)
{
    // Declared to return a Value so that it can stand in a return statement, but it always throws;
    // that is why the bare fail() calls below need nothing after them.
    auto fail = [&]() -> Value {
        ReferenceData reference;
        reference.form = KeyForm::Property;
        reference.key = Value::Text(std::u16string(name));
        reference.container = container;
        throw CantGetError(ReferenceValue(reference));
    };
    // A record's own fields come first, so a field called class or length hides the built-in
    // property of that name.
    if (container.kind() == ValueKind::Record) {
        if (const Value* field = container.record()->find(name))
            return *field;
    }
    if (name == u"class")
        return Value::Class(ClassOf(container));
    if (name == u"contents")
        return container;
    switch (container.kind()) {
    case ValueKind::List: {
        const auto& items = container.list()->items;
        if (name == u"length" || name == u"number")
            return Value::Number(int64_t(items.size()));
        // An empty list has no rest and fails, while a list of one item gives an empty list.
        if (name == u"rest") {
            if (items.empty())
                fail();
            return Value::List(ValueList(items.begin() + 1, items.end()));
        }
        if (name == u"reverse")
            return Value::List(ValueList(items.rbegin(), items.rend()));
        break;
    }
    case ValueKind::Record:
        if (name == u"length" || name == u"number")
            return Value::Number(int64_t(container.record()->fields.size()));
        break;
    case ValueKind::Text:
        if (name == u"length" || name == u"number")
            return Value::Number(int64_t(CountCharacters(container.text())));
        if (name == u"id") {
            ValueList ids;
            const auto& text = container.text();
            for (size_t i = 0; i < text.size(); ++i) {
                char32_t cp = text[i];
                if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size()) {
                    // Joins a surrogate pair into one code point: D83D DE00 gives 10000 + (3D <<
                    // 10) + 200 = 1F600, all in hexadecimal. The extra ++i then steps over the
                    // second half.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                    ++i;
                }
                ids.push_back(Value::Integer(int32_t(cp)));
            }
            // One code point is answered as a bare integer; several, or none for an empty text, as
            // a list.
            if (ids.size() == 1)
                return ids[0];
            return Value::List(std::move(ids));
        }
        if (name == u"posix path") {
            if (auto path = PosixPathOf(container.text()))
                return Value::Text(*path);
            fail();
        }
        if (name == u"quoted form") {
            // Wraps the text in single quotes for a shell. A quote inside closes the quoting, adds
            // an escaped quote and opens it again: it's becomes 'it'\''s'.
            std::u16string quoted = u"'";
            for (char16_t c : container.text())
                quoted += c == u'\'' ? std::u16string(u"'\\''") : std::u16string(1, c);
            return Value::Text(quoted + u"'");
        }
        break;
    case ValueKind::Alias:
    case ValueKind::File:
    case ValueKind::PosixFile:
        if (name == u"posix path") {
            if (auto path = PosixPathOf(container.file().path))
                return Value::Text(*path);
            fail();
        }
        break;
    case ValueKind::Date: {
        auto d = CivilFromSeconds(container.date());
        if (name == u"year")
            return Value::Integer(d.year);
        if (name == u"month")
            return Value::Constant(MonthCode(d.month));
        if (name == u"day")
            return Value::Integer(d.day);
        if (name == u"weekday")
            return Value::Constant(WeekdayCode(d.weekday));
        if (name == u"hours")
            return Value::Integer(d.hours);
        if (name == u"minutes")
            return Value::Integer(d.minutes);
        if (name == u"seconds")
            return Value::Integer(d.seconds);
        // Seconds since midnight: 01:02:03 gives 3600 + 120 + 3 = 3723.
        if (name == u"time")
            return Value::Integer(d.hours * 3600 + d.minutes * 60 + d.seconds);
        if (name == u"date string")
            return Value::Text(DateStringPart(container.date()));
        if (name == u"time string")
            return Value::Text(TimeStringPart(container.date()));
        if (name == u"short date string")
            return Value::Text(ShortDateString(container.date()));
        break;
    }
    default:
        break;
    }
    return fail();
}

}  // namespace AppleScript

/*
 * Builds, takes apart and prints references to the objects of applications, and keeps the terms
 * used to print them. An object is a chain of references through their containers, which RootOf
 * follows to the application at its end. DisplayApplicationObject finds that application, gets its
 * terms from TerminologyFor and lets an ObjectPrinter write the chain. The resolver, its cache and
 * the general display terms are shared by all threads under mutexes, while the terms set by the
 * Scoped objects belong to one thread and are put back by their destructors.
 */
#include "engine/ApplicationObjects.h"

#include "engine/Display.h"
#include "engine/TypeNames.h"
#include "engine/UnicodeText.h"

#include <map>
#include <mutex>

namespace AppleScript {

namespace {

// References nested deeper than this are shown cut short rather than walked without end.
constexpr int kMaxChain = 200;

// The mutex guards both the resolver and the cache. ApplicationSpec's operator< decides which
// specs share a cache entry.
struct ResolverState {
    std::mutex mutex;
    TerminologyResolver resolver;
    std::map<ApplicationSpec, TerminologyPtr> cache;
};

ResolverState& TerminologyResolverState()
{
    // A local static is built at the first call, and the language makes that safe between threads,
    // so the state is ready however early it is asked for.
    static ResolverState state;
    return state;
}

std::u16string RawClass(FourCharCode code)
{
    return u"«class " + RawCodeText(code) + u"»";
}

// Writes a reference as source text. object, value, test and containerText call one another, and
// depth goes along so that object can cut a long chain short. The terms may be null; names then
// come from the built-in terms or the language, or are written raw.
class ObjectPrinter {
public:
    explicit ObjectPrinter(TerminologyPtr terms) : terms_(std::move(terms)) {}

    std::u16string className(FourCharCode code, bool plural) const
    {
        // The application's own terms come first, so its word for a code wins over the built-in
        // one; the raw form is the last resort.
        if (terms_)
            if (const TermClass* term = terms_->classFor(code))
                return plural ? term->plural : term->name;
        if (auto builtIn = BuiltInApplicationTerms()->classFor(code))
            return plural ? builtIn->plural : builtIn->name;
        auto name = plural ? PluralClassName(code) : ClassName(code);
        return name.empty() ? RawClass(code) : name;
    }

    std::u16string propertyName(FourCharCode code) const
    {
        std::u16string name = terms_ ? terms_->propertyName(code) : std::u16string();
        if (name.empty())
            name = BuiltInApplicationTerms()->propertyName(code);
        return name.empty() ? RawClass(code) : name;
    }

    std::u16string constantName(FourCharCode code) const
    {
        // An empty result is meant for value, which then falls back to DisplayValue; the built-in
        // terms are not asked here.
        std::u16string name = terms_ ? terms_->enumeratorName(code) : std::u16string();
        return name;
    }

    // A key or operand: application objects inside it are written in the same terms.
    std::u16string value(const Value& value, int depth) const
    {
        // This must come before the test for constants, because the examined object is itself a
        // constant and would otherwise be looked up as an enumerator.
        if (IsExaminedObject(value))
            return u"it";
        // The application is left out of an object inside a key, whatever the outer call asked
        // for.
        if (value.kind() == ValueKind::Reference && IsApplicationObject(value))
            return object(value, false, depth + 1);
        if (value.kind() == ValueKind::Constant) {
            auto name = constantName(value.constantCode());
            if (!name.empty())
                return name;
        }
        if (value.kind() == ValueKind::Class && terms_)
            if (const TermClass* term = terms_->classFor(value.classCode()))
                return term->name;
        return DisplayValue(value);
    }

    std::u16string test(const Value& clause, int depth) const
    {
        // A test is a list headed by a constant, as MakeComparison and MakeLogical build it.
        // Anything else is displayed as a plain value.
        if (clause.kind() != ValueKind::List || clause.list()->items.empty()
            || clause.list()->items[0].kind() != ValueKind::Constant)
            return DisplayValue(clause);
        const auto& items = clause.list()->items;
        const FourCharCode op = items[0].constantCode();
        // An operand missing from a short list is written as empty text, so the index never runs
        // past the items.
        auto operand = [&](size_t i) { return i < items.size() ? value(items[i], depth + 1) : std::u16string(); };
        auto term = [&](size_t i) {
            if (i >= items.size())
                return std::u16string();
            const Value& t = items[i];
            // An "and" or "or" inside another term gets parentheses to keep its grouping: And over
            // (Or over x = 1, x = 2) and y = 3 gives "(x = 1 or x = 2) and y = 3".
            const bool logical = t.kind() == ValueKind::List && !t.list()->items.empty()
                && t.list()->items[0].kind() == ValueKind::Constant
                && (t.list()->items[0].constantCode() == AppCodes::And || t.list()->items[0].constantCode() == AppCodes::Or);
            auto text = test(t, depth + 1);
            return logical ? u"(" + text + u")" : text;
        };
        switch (op) {
        case AppCodes::Equals: return operand(1) + u" = " + operand(2);
        case AppCodes::LessThan: return operand(1) + u" < " + operand(2);
        case AppCodes::LessOrEqual: return operand(1) + u" ≤ " + operand(2);
        case AppCodes::GreaterThan: return operand(1) + u" > " + operand(2);
        case AppCodes::GreaterOrEqual: return operand(1) + u" ≥ " + operand(2);
        case AppCodes::BeginsWith: return operand(1) + u" starts with " + operand(2);
        case AppCodes::EndsWith: return operand(1) + u" ends with " + operand(2);
        case AppCodes::Contains: return operand(1) + u" contains " + operand(2);
        case AppCodes::Not: return u"not " + term(1);
        case AppCodes::And:
        case AppCodes::Or: {
            std::u16string text;
            // The terms start at 1, after the operator, and there may be more than two of them.
            for (size_t i = 1; i < items.size(); ++i) {
                if (i > 1)
                    text += op == AppCodes::And ? u" and " : u" or ";
                text += term(i);
            }
            return text;
        }
        default:
            return DisplayValue(clause);
        }
    }

    std::u16string object(const Value& v, bool withApplication, int depth) const
    {
        if (depth > kMaxChain)
            return u"…";
        if (IsExaminedObject(v))
            return u"it";
        if (v.kind() != ValueKind::Reference)
            return DisplayValue(v);
        const ReferenceData& ref = *v.reference();
        // An application ends the chain, so it returns here without a container. It is written
        // even when withApplication is false; that flag only lets containerText drop it from the
        // end of a longer phrase.
        if (ref.form == KeyForm::Application) {
            auto spec = ApplicationSpecOf(v);
            if (!spec)
                return DisplayValue(ref.key);
            switch (spec->by) {
            case AppCodes::Current: return u"current application";
            case AppCodes::ByBundleID:
            case AppCodes::BySignature: return u"application id " + QuoteText(spec->text);
            default: return u"application " + QuoteText(spec->text);
            }
        }
        std::u16string spec;
        const FourCharCode cls = ref.elementClass;
        switch (ref.form) {
        case KeyForm::Index:
            spec = className(cls, false) + u" " + value(ref.key, depth);
            break;
        case KeyForm::Name:
            spec = className(cls, false) + u" " + value(ref.key, depth);
            break;
        case KeyForm::UniqueID:
            spec = className(cls, false) + u" id " + value(ref.key, depth);
            break;
        case KeyForm::Range:
            spec = className(cls, true) + u" " + value(ref.key, depth) + u" thru " + value(ref.rangeEnd, depth);
            break;
        case KeyForm::Every:
            spec = u"every " + className(cls, false);
            break;
        case KeyForm::Ordinal: {
            // A key that is no constant counts as 0 and so, like a code other than first, last and
            // middle, is written as "some".
            const FourCharCode which = ref.key.kind() == ValueKind::Constant ? ref.key.constantCode() : 0;
            spec = (which == Codes::First ? u"first " : which == Codes::Last ? u"last " : which == Codes::Middle ? u"middle " : u"some ")
                + className(cls, false);
            break;
        }
        case KeyForm::Property: {
            // A key in the raw «class » form is turned into a term; other text is taken as the
            // property's name and written unchanged.
            auto code = PropertyCodeOf(ref.key);
            spec = code ? propertyName(*code) : (ref.key.kind() == ValueKind::Text ? ref.key.text() : DisplayValue(ref.key));
            break;
        }
        case KeyForm::Insertion: {
            // For before and after, the container is the neighbouring object, so the phrase is
            // complete without "of". The beginning and the end lie inside the container and go on
            // to the common ending below. A key that is no constant means the end.
            const FourCharCode where = ref.key.kind() == ValueKind::Constant ? ref.key.constantCode() : Codes::End;
            if (where == AppCodes::Before || where == AppCodes::After)
                return (where == AppCodes::Before ? u"before " : u"after ") + object(ref.container, withApplication, depth + 1);
            spec = where == Codes::Beginning ? u"beginning" : u"end";
            break;
        }
        case KeyForm::Relative: {
            // The container is the object the element is next to, so it follows "after" or
            // "before" directly and the common ending is skipped.
            const bool next = ref.key.kind() == ValueKind::Constant && ref.key.constantCode() == AppCodes::Next;
            return className(cls, false) + (next ? u" after " : u" before ") + object(ref.container, withApplication, depth + 1);
        }
        case KeyForm::Test: {
            // The container is written ahead of the clause, as in "every file of folder 1 whose
            // size > 5". After the clause, "of folder 1" would read as part of the last operand.
            auto container = containerText(ref.container, withApplication, depth);
            return u"every " + className(cls, false) + container + u" whose " + test(ref.key, depth);
        }
        case KeyForm::Variable:
        case KeyForm::Application:
            return DisplayValue(v);
        }
        return spec + containerText(ref.container, withApplication, depth);
    }

private:
    // Gives the " of ..." part with its leading space, or empty text when nothing is to be named:
    // no container, the object under test, or an application the caller wants left out. Thus
    // "window 1" stands alone without the application and gains " of application ..." with it.
    std::u16string containerText(const Value& container, bool withApplication, int depth) const
    {
        if (container.isNothing() || IsExaminedObject(container))
            return {};
        if (IsApplication(container) && !withApplication)
            return {};
        return u" of " + object(container, withApplication, depth + 1);
    }

    TerminologyPtr terms_;
};

}  // namespace

bool ApplicationSpec::operator==(const ApplicationSpec& other) const
{
    if (by != other.by)
        return false;
    // Names and identifiers compare without regard to case, as the finder of applications does.
    return by == AppCodes::BySignature ? text == other.text : FoldCase(text) == FoldCase(other.text);
}

// Orders the keys of the terminology cache and folds case just as operator== does, so two
// spellings of one name find the same entry. Signatures keep their case, so codes that differ only
// in case stay apart.
bool ApplicationSpec::operator<(const ApplicationSpec& other) const
{
    if (by != other.by)
        return by < other.by;
    if (by == AppCodes::BySignature)
        return text < other.text;
    return FoldCase(text) < FoldCase(other.text);
}

ApplicationSpec ApplicationSpecNamed(std::u16string text, bool byID)
{
    ApplicationSpec spec;
    // An id that reads as a code is taken for a signature unless it has a period, so a short
    // identifier such as "a.bc" stays a bundle identifier. The text is examined here, before it is
    // moved into the spec.
    if (byID)
        spec.by = CodeFromText(text) && text.find(u'.') == std::u16string::npos ? AppCodes::BySignature
                                                                               : AppCodes::ByBundleID;
    spec.text = std::move(text);
    return spec;
}

// The reference has no container, which makes it the end of a chain. rangeEnd is put to another
// use here: it carries the code that says how the application is named, and ApplicationSpecOf
// reads it back from there.
Value MakeApplication(const ApplicationSpec& spec)
{
    ReferenceData data;
    data.elementClass = AppCodes::Application;
    data.form = KeyForm::Application;
    data.key = spec.by == AppCodes::Current ? Value() : Value::Text(spec.text);
    data.rangeEnd = Value::Constant(spec.by);
    return ReferenceValue(std::move(data));
}

Value CurrentApplication()
{
    return MakeApplication({AppCodes::Current, {}});
}

bool IsApplication(const Value& value)
{
    return value.kind() == ValueKind::Reference && value.reference()->form == KeyForm::Application;
}

std::optional<ApplicationSpec> ApplicationSpecOf(const Value& application)
{
    if (!IsApplication(application))
        return std::nullopt;
    const ReferenceData& ref = *application.reference();
    ApplicationSpec spec;
    // A reference without such a constant counts as naming its application by name.
    spec.by = ref.rangeEnd.kind() == ValueKind::Constant ? ref.rangeEnd.constantCode() : AppCodes::ByName;
    if (ref.key.kind() == ValueKind::Text)
        spec.text = ref.key.text();
    return spec;
}

// A constant that stands for the object a "whose" clause is testing. It can be the root of a
// chain, in place of an application, and is printed as "it".
Value ExaminedObject()
{
    return Value::Constant(AppCodes::Examined);
}

bool IsExaminedObject(const Value& value)
{
    return value.kind() == ValueKind::Constant && value.constantCode() == AppCodes::Examined;
}

// The result refers into the value's own data, so it must not be kept longer than the value.
const Value& RootOf(const Value& value)
{
    const Value* current = &value;
    // The limit ends the walk on an overlong chain; the answer is then the reference reached after
    // 200 steps, not the true end.
    for (int step = 0; step < kMaxChain && current->kind() == ValueKind::Reference; ++step) {
        const ReferenceData& ref = *current->reference();
        if (ref.form == KeyForm::Application || ref.form == KeyForm::Variable || ref.container.isNothing())
            break;
        current = &ref.container;
    }
    return *current;
}

bool IsApplicationObject(const Value& value)
{
    if (IsExaminedObject(value))
        return true;
    if (value.kind() != ValueKind::Reference)
        return false;
    const Value& root = RootOf(value);
    // Inside a "whose" clause the chain ends at the examined object, so that root counts as well.
    return IsApplication(root) || IsExaminedObject(root);
}

Value ApplicationOf(const Value& value)
{
    const Value& root = RootOf(value);
    // A chain rooted at the examined object names no application and gives Nothing.
    return IsApplication(root) ? root : Value();
}

Value PropertyKey(FourCharCode code)
{
    return Value::Text(u"«class " + RawCodeText(code) + u"»");
}

std::optional<FourCharCode> PropertyCodeOf(const Value& key)
{
    if (key.kind() != ValueKind::Text)
        return std::nullopt;
    const std::u16string& text = key.text();
    constexpr std::u16string_view kPrefix = u"«class ";
    // The text must be the prefix of 7 characters, a code of 4 and the closing mark, 12 in all:
    // "«class pnam»" passes, and any other length is an ordinary property name.
    if (text.size() != kPrefix.size() + 5 || text.compare(0, kPrefix.size(), kPrefix) != 0 || text.back() != u'»')
        return std::nullopt;
    return CodeFromText(std::u16string_view(text).substr(kPrefix.size(), 4));
}

Value MakeComparison(FourCharCode op, Value left, Value right)
{
    // The operator goes first and the operands follow at 1 and 2, the places where
    // ObjectPrinter::test looks for them.
    return Value::List({Value::Constant(op), std::move(left), std::move(right)});
}

Value MakeLogical(FourCharCode op, ValueList terms)
{
    terms.insert(terms.begin(), Value::Constant(op));
    return Value::List(std::move(terms));
}

void SetTerminologyResolver(TerminologyResolver resolver)
{
    auto& state = TerminologyResolverState();
    std::lock_guard lock(state.mutex);
    state.resolver = std::move(resolver);
    // Terms found through the former resolver must not answer for the new one.
    state.cache.clear();
}

TerminologyPtr TerminologyFor(const ApplicationSpec& spec)
{
    auto& state = TerminologyResolverState();
    TerminologyResolver resolver;
    {
        std::lock_guard lock(state.mutex);
        if (auto it = state.cache.find(spec); it != state.cache.end())
            return it->second;
        // The resolver is copied under the lock and called after it is released. The mutex is not
        // recursive, so a resolver that asked for terms itself would otherwise lock up, and other
        // threads would wait for the whole lookup.
        resolver = state.resolver;
    }
    TerminologyPtr terms;
    if (resolver && spec.by != AppCodes::Current) {
        try {
            terms = resolver(spec);
        } catch (...) {
            // A failed lookup is treated like an application without terms, so displaying a value
            // does not fail for it.
            terms = nullptr;
        }
    }
    if (!terms)
        terms = BuiltInApplicationTerms();
    std::lock_guard lock(state.mutex);
    // The built-in fallback is cached as well, so the resolver is not asked again for this spec
    // until SetTerminologyResolver clears the cache. When two threads looked up the same spec, the
    // entry stored first stays.
    state.cache.emplace(spec, terms);
    return terms;
}

std::u16string DisplayApplicationObject(const Value& value, bool withApplication)
{
    Value application = ApplicationOf(value);
    TerminologyPtr terms;
    // A chain without an application leaves terms null, which ObjectPrinter accepts.
    if (auto spec = ApplicationSpecOf(application))
        terms = TerminologyFor(*spec);
    return ObjectPrinter(terms).object(value, withApplication, 0);
}

namespace {
std::mutex gDisplayTermsMutex;
std::vector<TerminologyPtr> gDisplayTerms;
}  // namespace

void SetDisplayTerms(std::vector<TerminologyPtr> terms)
{
    std::lock_guard lock(gDisplayTermsMutex);
    gDisplayTerms = std::move(terms);
}

std::vector<TerminologyPtr> DisplayTerms()
{
    std::lock_guard lock(gDisplayTermsMutex);
    // Returned as a copy, so callers can go through the terms after the lock is released.
    return gDisplayTerms;
}

namespace {
// Both are set for a limited time by ScopedDisplayTerms and ScopedScriptApplications, and a
// display on another thread does not see them.
thread_local TerminologyPtr tDisplayTerms;
thread_local std::vector<TerminologyPtr> tScriptApplicationTerms;

// Every display term in the order a code is looked up in after the language's own: the
// application whose events are shown, the script's applications, the scripting additions.
std::vector<TerminologyPtr> DisplayTermsInOrder()
{
    std::vector<TerminologyPtr> all;
    if (tDisplayTerms)
        all.push_back(tDisplayTerms);
    for (const auto& terms : tScriptApplicationTerms)
        all.push_back(terms);
    for (auto& terms : DisplayTerms())
        all.push_back(std::move(terms));
    return all;
}
}  // namespace

ScopedScriptApplications::ScopedScriptApplications(std::vector<TerminologyPtr> terms)
    : saved_(std::exchange(tScriptApplicationTerms, std::move(terms)))
{
}

ScopedScriptApplications::~ScopedScriptApplications()
{
    // Puts back what the constructor replaced, so nested objects must end in reverse order and on
    // the thread that made them.
    tScriptApplicationTerms = std::move(saved_);
}

std::vector<TerminologyPtr> TermsOfNamedApplications(const std::vector<NamedApplication>& applications)
{
    std::vector<TerminologyPtr> all;
    const TerminologyPtr builtIn = BuiltInApplicationTerms();
    for (const auto& application : applications) {
        // An application whose terms cannot be had adds nothing to the language's own.
        TerminologyPtr terms = TerminologyFor(ApplicationSpecNamed(application.text, application.byID));
        // Terms are compared by pointer: the built-in ones TerminologyFor falls back to are
        // dropped, and an application named twice is listed once, at its first place.
        if (terms && terms != builtIn && std::find(all.begin(), all.end(), terms) == all.end())
            all.push_back(std::move(terms));
    }
    return all;
}

ScopedDisplayTerms::ScopedDisplayTerms(TerminologyPtr terms) : saved_(std::move(tDisplayTerms))
{
    tDisplayTerms = std::move(terms);
}

ScopedDisplayTerms::~ScopedDisplayTerms()
{
    tDisplayTerms = std::move(saved_);
}

std::u16string DisplayRecordLabel(std::u16string_view label)
{
    if (auto code = PropertyCodeOf(Value::Text(std::u16string(label)))) {
        // The sources are tried in a fixed order, and the first name found stays: the terms of the
        // current display, the built-in ones, the script's applications, then the general display
        // terms.
        auto name = tDisplayTerms ? tDisplayTerms->propertyName(*code) : std::u16string();
        if (name.empty())
            name = BuiltInApplicationTerms()->propertyName(*code);
        for (const auto& terms : tScriptApplicationTerms)
            if (name.empty())
                name = terms->propertyName(*code);
        for (const auto& terms : DisplayTerms())
            if (name.empty())
                name = terms->propertyName(*code);
        if (name.empty())
            return std::u16string(label);
        // A term that is no plain identifier, or is a reserved word, stays raw.
        return DisplayIdentifier(name) == name || name.find(u' ') != std::u16string::npos ? name : std::u16string(label);
    }
    return DisplayIdentifier(label);
}

std::u16string DisplayClassName(FourCharCode code)
{
    const std::vector<TerminologyPtr> all = DisplayTermsInOrder();
    for (const auto& terms : all) {
        const TermClass* term = terms->classFor(code);
        // The first terms with a name for the code decide. If that name fails a check below, the
        // result is empty and later terms are not tried.
        if (!term || term->name.empty())
            continue;
        // The term must read back as this code: no class or constant of the language, and no
        // longer or earlier class of the display terms, may take its words.
        const std::u16string folded = FoldCase(term->name);
        // value_or(code) lets a name pass that the language does not use, or uses for this same
        // code; only a different meaning rules it out.
        if (ClassCodeForName(folded).value_or(code) != code || ConstantCodeForName(folded).value_or(code) != code)
            return {};
        const auto words = PhraseWords(term->name);
        const std::vector<std::u16string_view> views(words.begin(), words.end());
        for (const auto& reader : all) {
            size_t length = 0;
            bool plural = false;
            // The first reader to recognize a class in the words decides. If it takes only "text"
            // out of "text frame", the length is 1 against 2 words, and the name is turned down.
            if (const TermClass* found = reader->findClass(views, length, plural))
                return found->code == code && !plural && length == views.size() ? term->name : std::u16string();
        }
        return {};
    }
    return {};
}

std::u16string DisplayEnumeratorName(FourCharCode code)
{
    const std::vector<TerminologyPtr> all = DisplayTermsInOrder();
    for (const auto& terms : all) {
        const std::u16string name = terms->enumeratorName(code);
        if (name.empty())
            continue;
        // The term must read back as this code: no class or constant of the language, and no
        // longer or earlier enumerator of the display terms, may take its words.
        const std::u16string folded = FoldCase(name);
        // Stricter than in DisplayClassName: a class of the language with this name rules it out
        // even when the codes agree.
        if (ClassCodeForName(folded) || ConstantCodeForName(folded).value_or(code) != code)
            return {};
        const auto words = PhraseWords(name);
        const std::vector<std::u16string_view> views(words.begin(), words.end());
        for (const auto& reader : all) {
            size_t length = 0;
            // As with classes, the first match decides, and it must cover all the words and give
            // this code.
            if (auto found = reader->findEnumerator(views, length))
                return *found == code && length == views.size() ? name : std::u16string();
        }
        return {};
    }
    return {};
}

std::u16string ApplicationDisplayName(const ApplicationSpec& spec)
{
    if (spec.by == AppCodes::Current)
        return u"current application";
    if (spec.by == AppCodes::ByName) {
        // A path names the application by its last part, without ".app".
        std::u16string name = spec.text;
        // "/Applications/Sample.app" becomes "Sample.app" here and "Sample" below. The second
        // condition keeps a separator at the very end from leaving an empty name.
        if (auto slash = name.find_last_of(u"/:"); slash != std::u16string::npos && slash + 1 < name.size())
            name = name.substr(slash + 1);
        if (name.size() > 4 && FoldCase(name.substr(name.size() - 4)) == u".app")
            name.resize(name.size() - 4);
        return name;
    }
    // An id is shown by the title of the application's terms, which may call the resolver. With no
    // title, or the title "AppleScript", the id itself is shown.
    if (auto terms = TerminologyFor(spec); terms && !terms->title().empty() && terms->title() != u"AppleScript")
        return terms->title();
    return spec.text;
}

}  // namespace AppleScript

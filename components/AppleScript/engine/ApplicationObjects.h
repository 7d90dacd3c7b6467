#pragma once
// Applications and their objects as values.
//
// An application is a reference of the form KeyForm::Application: class 'capp', its key the
// text that names it and its range end the constant that says how (by name, by bundle
// identifier, by signature, or the current application). An object of an application is a
// reference whose chain of containers ends in such an application: `paragraph 2 of document
// "Notes" of application "TextPad"`. A reference whose chain ends in the examined object
// (`it` inside a whose clause) is a part of a test.
//
// Properties of application objects name their property as «class abcd» text, the form record
// labels use for codes, so that a reference carries no names that depend on terminology.
// Terms for showing these references come from a resolver the host installs (none: the raw
// «class abcd» forms).

#include "engine/Ast.h"
#include "engine/Terminology.h"
#include "engine/Value.h"

#include <functional>
#include <optional>
#include <string>

namespace AppleScript {

namespace AppCodes {
constexpr FourCharCode Application = FOUR_CHAR_CODE("capp");
constexpr FourCharCode Examined = FOUR_CHAR_CODE("exmn");
// How an application is named: the range end of its reference.
constexpr FourCharCode ByName = FOUR_CHAR_CODE("name");
constexpr FourCharCode ByBundleID = FOUR_CHAR_CODE("bund");
constexpr FourCharCode BySignature = FOUR_CHAR_CODE("sign");
constexpr FourCharCode Current = FOUR_CHAR_CODE("cura");
// Relative positions and insertion locations.
constexpr FourCharCode Next = FOUR_CHAR_CODE("next");
constexpr FourCharCode Previous = FOUR_CHAR_CODE("prev");
constexpr FourCharCode Before = FOUR_CHAR_CODE("befo");
constexpr FourCharCode After = FOUR_CHAR_CODE("afte");
// Comparison and logical operators of whose tests.
constexpr FourCharCode Equals = FOUR_CHAR_CODE("=   ");
constexpr FourCharCode LessThan = FOUR_CHAR_CODE("<   ");
constexpr FourCharCode LessOrEqual = FOUR_CHAR_CODE("<=  ");
constexpr FourCharCode GreaterThan = FOUR_CHAR_CODE(">   ");
constexpr FourCharCode GreaterOrEqual = FOUR_CHAR_CODE(">=  ");
constexpr FourCharCode BeginsWith = FOUR_CHAR_CODE("bgwt");
constexpr FourCharCode EndsWith = FOUR_CHAR_CODE("ends");
constexpr FourCharCode Contains = FOUR_CHAR_CODE("cont");
constexpr FourCharCode And = FOUR_CHAR_CODE("AND ");
constexpr FourCharCode Or = FOUR_CHAR_CODE("OR  ");
constexpr FourCharCode Not = FOUR_CHAR_CODE("NOT ");
}  // namespace AppCodes

struct ApplicationSpec {
    FourCharCode by = AppCodes::ByName;  // AppCodes::ByName, ByBundleID, BySignature, Current
    std::u16string text;

    bool operator==(const ApplicationSpec& other) const;
    bool operator<(const ApplicationSpec& other) const;
};

// The application a script names by a literal: by name, or with `application id` by its
// bundle identifier or, for four characters without a dot, its signature.
ApplicationSpec ApplicationSpecNamed(std::u16string text, bool byID);

Value MakeApplication(const ApplicationSpec& spec);
Value CurrentApplication();
bool IsApplication(const Value& value);
std::optional<ApplicationSpec> ApplicationSpecOf(const Value& application);

// The examined object of a whose test (`it` inside the clause).
Value ExaminedObject();
bool IsExaminedObject(const Value& value);

// The end of a reference's chain of containers (the value itself when it is no reference).
const Value& RootOf(const Value& value);
// An application, or a reference whose root is an application or the examined object.
bool IsApplicationObject(const Value& value);
// The application an object belongs to; Nothing when it belongs to none.
Value ApplicationOf(const Value& value);

// A property reference's key for a property code, and back.
Value PropertyKey(FourCharCode code);
std::optional<FourCharCode> PropertyCodeOf(const Value& key);

// The test of a whose clause is a list: {operator constant, operand, operand} for a
// comparison, {'AND ' or 'OR ', term, term…} and {'NOT ', term} for logic.
Value MakeComparison(FourCharCode op, Value left, Value right);
Value MakeLogical(FourCharCode op, ValueList terms);

// Where terms for applications come from; the host installs it (the process's one).
using TerminologyResolver = std::function<TerminologyPtr(const ApplicationSpec&)>;
void SetTerminologyResolver(TerminologyResolver resolver);
// The application's terms; the language's own terms for applications when none can be had.
TerminologyPtr TerminologyFor(const ApplicationSpec& spec);

// Application objects as source: `text of document 1 of application "TextPad"`. Without the
// application, the chain stops short of it, as an application's error messages show it.
std::u16string DisplayApplicationObject(const Value& value, bool withApplication = true);

// Terms every value is shown with, beside the language's own: the scripting additions', so
// that their records read {button returned:"OK"}. The host sets them (the process's one list).
void SetDisplayTerms(std::vector<TerminologyPtr> terms);
std::vector<TerminologyPtr> DisplayTerms();

// Terms the values shown on this thread use first, for as long as the object lives: an
// application's, while its events are written as statements in its terms.
class ScopedDisplayTerms {
public:
    explicit ScopedDisplayTerms(TerminologyPtr terms);
    ~ScopedDisplayTerms();
    ScopedDisplayTerms(const ScopedDisplayTerms&) = delete;
    ScopedDisplayTerms& operator=(const ScopedDisplayTerms&) = delete;

private:
    TerminologyPtr saved_;
};

// Terms the values shown on this thread read in after the language's and those every
// application shares, for as long as the object lives: the terms of the applications of the
// script the values come from, so that a class, a constant or a record label an application
// answered reads as the script writes it ("script window", not «class SCPT»).
class ScopedScriptApplications {
public:
    explicit ScopedScriptApplications(std::vector<TerminologyPtr> terms);
    ~ScopedScriptApplications();
    ScopedScriptApplications(const ScopedScriptApplications&) = delete;
    ScopedScriptApplications& operator=(const ScopedScriptApplications&) = delete;

private:
    std::vector<TerminologyPtr> saved_;
};

// The terms of the applications a script names, for ScopedScriptApplications: each one's
// terms where they can be had, in the order given.
std::vector<TerminologyPtr> TermsOfNamedApplications(const std::vector<NamedApplication>& applications);

// A record label as source: a label in the «class abcd» form of a property code shows as the
// language's (or the display terms') term for it, or stays raw.
std::u16string DisplayRecordLabel(std::u16string_view label);

// A class's code as the term of a class of the display terms (an application's while its
// events are shown, the script's applications', the scripting additions'): "script window"
// for «class SCPT». Empty unless the term reads back as the same code.
std::u16string DisplayClassName(FourCharCode code);

// A constant's code as the term of an enumeration of the display terms (an application's
// while its events are shown, the script's applications', then the scripting additions'):
// "documents folder" for
// «constant docs». Empty unless the term reads back as the same code.
std::u16string DisplayEnumeratorName(FourCharCode code);

// The name of an application to show in messages ("TextPad").
std::u16string ApplicationDisplayName(const ApplicationSpec& spec);

}  // namespace AppleScript

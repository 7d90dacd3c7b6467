#pragma once
// Small pieces shared by the scripting interface's handlers: refusals with their number and
// text, descriptors of plain values and the reading of values and specifiers from events.
#include "AppleEvents/AEDataModel.h"
#include "AppleEvents/AEObjects.h"
#include "CarbonCore/FourCharCode.h"
#include "MacToolboxLib/CAEDesc.h"

#include <QList>
#include <QString>

namespace ScriptingValues {

constexpr OSErr kNotServed = errAEEventNotHandled;
constexpr OSErr kNotModifiable = -10003;
constexpr DescType kMissingValue = FOUR_CHAR_CODE("msng");

// A refusal of the command: its error number and, where there is one, its text.
struct CommandError {
    OSErr number;
    QString text;
};

[[noreturn]] void Fail(OSErr number, const QString& text = {});
// A command that needs a document's script compiled, when it does not compile: -1753 with
// the words every such refusal uses, naming the document.
constexpr OSErr kScriptDoesNotCompile = -1753;
QString DoesNotCompileText(const QString& documentName);
[[noreturn]] void FailDoesNotCompile(const QString& documentName);
// Puts the number (and the text, when there is one) into the reply.
void PutError(AppleEvent* reply, OSErr number, const QString& text);
void PutResult(AppleEvent* reply, const AEDesc& value);
// Runs a handler, turning its refusals into the reply's error number and text.
template <typename Handler>
OSErr Answering(AppleEvent* reply, Handler handler)
{
    try {
        return handler();
    } catch (const CommandError& error) {
        PutError(reply, error.number, error.text);
        return error.number;
    } catch (long status) {
        PutError(reply, OSErr(status), {});
        return OSErr(status);
    } catch (...) {
        PutError(reply, -10000, {});
        return -10000;
    }
}

// Runs a property getter for the object model (a test comparing a property, the values of
// several objects): a copy of its value in `value`, or the number of its refusal.
template <typename Getter>
OSErr ValueInto(AEDesc* value, Getter getter)
{
    try {
        const CAEDesc answer = getter();
        return AEDuplicateDesc(&answer, value);
    } catch (const CommandError& error) {
        return error.number;
    } catch (long status) {
        return OSErr(status);
    } catch (...) {
        return -10000;
    }
}

// The 'properties' record of an object: each of the codes with the getter's value for it.
// A property the object cannot answer at the moment is left out rather than failing them all.
template <typename Getter>
CAEDesc PropertiesRecord(const QList<DescType>& codes, Getter getter)
{
    CAEDesc record;
    FailOSErr(AECreateList(nullptr, 0, true, &record));
    for (DescType code : codes) {
        CAEDesc value;
        try {
            value = getter(code);
        } catch (const CommandError&) {
            continue;
        }
        FailOSErr(AEPutKeyDesc(&record, code, &value));
    }
    return record;
}

// The codes of the properties the scripting definition gives the class (and the classes it
// inherits), in the order it declares them, without 'properties' itself.
QList<DescType> DeclaredProperties(DescType classCode);

CAEDesc TextDesc(const QString& text);
CAEDesc BooleanDesc(bool value);
CAEDesc IntegerDesc(SInt32 value);
CAEDesc RealDesc(double value);
CAEDesc CodeDesc(DescType type, FourCharCode code);
CAEDesc MissingValue();
// A list of 32-bit integers.
CAEDesc IntegerListDesc(const QList<SInt32>& numbers);

// Values given by a script; a value of the wrong kind is refused with -1703. Text is taken
// only from a text descriptor, never from the text form of a number or another value.
QString TextOfValue(const AEDesc& value);
bool BooleanOfValue(const AEDesc& value);
double RealOfValue(const AEDesc& value);
FourCharCode CodeOfValue(const AEDesc& value);
// A list of exactly `count` integers (numbers that are not whole are of the wrong kind).
QList<SInt32> IntegerListOfValue(const AEDesc& value, int count);

// Parts of events and specifiers.
DescType TypeAttribute(const AppleEvent* event, AEKeyword keyword);
bool Parameter(const AppleEvent* event, AEKeyword keyword, CAEDesc& out);
// The 'rtyp' of the event being handled, 0 without one.
DescType RequestedType(const AppleEvent* event);
DescType DesiredClass(const AEDesc& specifier);
// A property specifier: its property code and its container; false for anything else.
bool PropertySpecifier(const AEDesc& specifier, DescType& property, CAEDesc& container);

// Whether the value names the application itself: no object, or the application's own address
// (a script the program runs names the program so when it counts its elements).
bool IsApplicationItself(const AEDesc& value);

// Answers "count <elements>" of the application for an element class the test accepts (the
// class with no container, or every element of it); -1708 for any other count.
OSErr CountApplicationElements(const AppleEvent* event, AppleEvent* reply, bool (*accepts)(DescType));
// Puts into the reply the number of objects `specifier` names, or without one of every element
// of the class in the application; no such object counts none.
void PutElementCount(AppleEvent* reply, DescType elementClass, const CAEDesc* specifier);

}  // namespace ScriptingValues

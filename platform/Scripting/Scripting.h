#pragma once
// The platform's scripting support: the object model through which other processes name the
// program's objects in Apple events.
//
// The suite registry reads the program's scripting definition (an sdef in the main bundle's
// Resources, named by the Info.plist key "OSAScriptingDefinition") and knows each class's
// name, four-character code, properties and elements. The program registers, for each
// element key of its application class, a provider of the objects under that key; the
// object accessors installed here resolve specifiers of those elements over AEResolve, by
// unique ID, index and name. Whatever the registry or the providers do not know is declined
// with -1708 (errAEEventNotHandled) or answered with the resolver's own code.
//
// Everything here is called on the main thread.
#include "AppleEvents/AEDataModel.h"
#include "CarbonCore/FourCharCode.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace Scripting {

struct PropertyDescription {
    QString name;
    FourCharCode code = 0;
    QString type;
};

struct ElementDescription {
    QString type;  // the element's class name
    QString key;   // the key its objects are registered under
};

struct ClassDescription {
    QString name;
    FourCharCode code = 0;
    QString inherits;
    QList<PropertyDescription> properties;
    QList<ElementDescription> elements;
};

class SuiteRegistry {
public:
    static SuiteRegistry& shared();

    // Replaces the registry's classes with those of the sdef file; false (and the registry
    // unchanged) when the file cannot be read or is not an sdef, with the reason in `error`.
    bool loadDefinition(const QString& path, QString* error = nullptr);
    // Loads the main bundle's definition; false when it names none or it cannot be read.
    bool loadMainBundleDefinition(QString* error = nullptr);
    // Loads the main bundle's definition when the registry is first asked about a class, so
    // that a program that is never scripted never reads it; a definition that cannot be read is
    // then told to `reportFailure`. A definition loaded, or the registry cleared, before that
    // takes its place.
    void loadMainBundleDefinitionWhenFirstAsked(std::function<void(const QString& error)> reportFailure);
    void clear();

    const ClassDescription* classWithCode(FourCharCode code) const;
    const ClassDescription* classWithName(const QString& name) const;
    // The application class (FOUR_CHAR_CODE("capp")), or null before a definition is loaded.
    const ClassDescription* applicationClass() const { return classWithCode(FOUR_CHAR_CODE("capp")); }
    // The property of the class (or a class it inherits) with that code.
    const PropertyDescription* propertyWithCode(const ClassDescription& cls, FourCharCode code) const;
    // Whether objects of the class are objects of the ancestor class too: the class is the
    // ancestor or inherits from it, directly or through other classes.
    bool isKindOf(FourCharCode classCode, FourCharCode ancestor) const;
    // Whether a value of the property may be one of the program's objects: its type is a class
    // of the definition, or any value at all.
    bool mayHoldObject(const PropertyDescription& property) const;

private:
    void loadPendingDefinition() const;

    QList<ClassDescription> m_classes;
    // Set while the main bundle's definition waits to be read: what to tell when it cannot be.
    std::optional<std::function<void(const QString&)>> m_pendingMainBundleDefinition;
};

// The objects the application holds under one element key, front to back, and what
// identifies each of them.
struct ElementProvider {
    std::function<QList<QObject*>()> elements;
    std::function<QString(QObject*)> name;
    std::function<SInt32(QObject*)> uniqueID;
    // Elements whose unique ID is a text (a four-letter code) answer it here instead.
    std::function<QString(QObject*)> textUniqueID = nullptr;
    // The value of one of the object's properties, as a reply would carry it: what a test
    // ("every document whose modified is true") compares. A status (-1728 for a property the
    // object lacks) otherwise; without it only name, id and index are known.
    std::function<OSErr(QObject*, DescType, AEDesc*)> propertyValue = nullptr;
};

// Registers the provider of the application's elements under `key` (replacing another).
void SetApplicationElementProvider(const QString& key, ElementProvider provider);
void RemoveApplicationElementProvider(const QString& key);

// Installs the object accessors and callbacks in the application's tables. Harmless twice.
// A property that holds one of the application's elements (a document's parent script, a
// window's script document) resolves to that element, so that a test reaches through it
// ("every document whose name of script language is \"AppleScript\"") and compares it with
// other elements as the same object or another; a property of one that holds no object names
// nothing (-1728). Elements asked of an element whose class has none of that class are the
// application's: a script names every element inside a test as one of the object under test
// ("every document whose parent script is document 2" asks for document 2 of each document).
// An element before or after an element of another class is the nearest of its class in the
// order both classes share ("script window after viewer window 1": among the windows).
void InstallObjectModel();

// Resolves the specifier to the objects it names (one object for a single specifier, in
// element order for several); the resolver's status otherwise (-1708 for a class or form
// the model does not serve). `several`, when given, tells whether the specifier names a list
// of objects (every element, a range, a test), which may hold one object or none.
OSErr ObjectsByEvaluatingSpecifier(const AEDesc& specifier, QList<QObject*>& objects, bool* several = nullptr);

// Compares two values as a script's test ("whose") does: numbers by value, texts without
// regard to case (also begins with, ends with, contains), lists item by item for equality,
// anything else (booleans, enumerations, types, file URLs) equal when type and data are.
// errAEBadTestKey for an operator the values do not take.
OSErr CompareValues(DescType oper, const AEDesc& left, const AEDesc& right, Boolean* result);

// What the element model itself answers for one element of the application (its name, unique ID
// or index among the elements of its class); -1708 for any other property, -1728 for an object
// the model does not hold.
OSErr ElementModelValue(FourCharCode classCode, QObject* object, DescType property, AEDesc* value);

// The unique-ID specifier of an application element: class `classCode`, key form FOUR_CHAR_CODE("ID  ").
// Throws the status as `long` when it cannot be built.
void MakeUniqueIDSpecifier(FourCharCode classCode, SInt32 uniqueID, AEDesc* result);

// Answers what the program's scripting knows of the event: FOUR_CHAR_CODE("core")/FOUR_CHAR_CODE("getd") of a property the
// definition declares ("name", "index", "id") of an element the model resolves, or a list of
// them, one per element, for a specifier that names several elements; and
// FOUR_CHAR_CODE("core")/FOUR_CHAR_CODE("doex") of elements of any class the model serves
// (true when the specifier names at least one). Every other event is declined with -1708,
// nothing written to the reply.
OSErr DispatchRawAppleEvent(const AppleEvent* event, AppleEvent* reply);

}  // namespace Scripting

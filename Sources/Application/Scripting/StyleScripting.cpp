/*
 * Serves get, set and count requests for the AppleScript source styles and the installed OSA
 * languages. A request enters at DispatchStyleEvent, its specifier is resolved to SourceStyle or
 * Language wrappers, and each wrapper is answered by StyleProperty, SetStyleProperty or
 * LanguageProperty. The wrappers come from the providers that InstallStyleAndLanguageElements
 * registers, so it has to run before such specifiers can resolve. Style values are not cached
 * here: a StyleTable reads the component's table for one access, holds the scripting lock
 * meanwhile and hands changes back. Failures leave through Fail, which does not return, while a
 * returned kNotServed means the event is not for this code.
 */
#include "Application/Scripting/StyleScripting.h"

#include "Application/Scripting/ScriptingEvent.h"
#include "Application/Scripting/ScriptingValues.h"
#include "CarbonCore/FontFamilies.h"
#include "CarbonCore/MacMemory.h"
#include "CarbonCore/PascalStrings.h"
#include "CarbonCore/TextEncodings.h"
#include "Files/Resources.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "MacToolboxLib/FontMapping.h"
#include "OSA/OSA.h"
#include "PellamKit/Application/PellamMainController.h"
#include "Scripting/Scripting.h"
#include "languages/ApplicationModel.h"
#include "languages/COSAComponent.h"
#include "languages/COSALanguage.h"
#include "services/OSALock.h"

#include <QFontDatabase>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace StyleScripting {

using namespace ScriptingValues;

namespace {

constexpr DescType kClassSourceStyle = FOUR_CHAR_CODE("cASf");
constexpr DescType kClassLanguage = FOUR_CHAR_CODE("xOSl");
constexpr int kStyleCount = 8;
// Bytes one style takes in the table. The fields used here are the family at 6, the face at 8, the
// size at 10 and the colour components at 12, 14 and 16, so the last field ends exactly at 18.
constexpr std::size_t kRecordSize = 18;

// Property codes (the program's terminology).
constexpr DescType pClass = FOUR_CHAR_CODE("pcls");
constexpr DescType pName = FOUR_CHAR_CODE("pnam");
constexpr DescType pAllProperties = FOUR_CHAR_CODE("pALL");
constexpr DescType pIndex = FOUR_CHAR_CODE("pidx");
constexpr DescType pID = FOUR_CHAR_CODE("ID  ");
constexpr DescType pFontName = FOUR_CHAR_CODE("asFN");
constexpr DescType pFontSize = FOUR_CHAR_CODE("asFS");
constexpr DescType pColor = FOUR_CHAR_CODE("colr");
constexpr DescType pComponentSignature = FOUR_CHAR_CODE("asSg");
constexpr DescType pRecordable = FOUR_CHAR_CODE("asRc");
constexpr DescType pSupportsAppleEvents = FOUR_CHAR_CODE("asAE");
constexpr DescType pSupportsRunOnly = FOUR_CHAR_CODE("asRO");

const QString kFormattingChanged = QStringLiteral("kPrefAppleScriptFormattingChanged");

// One of the component's source styles, by its number (0 to 7). The eight live as long as the
// program, so equal numbers name the same object.
class SourceStyle : public QObject {
public:
    explicit SourceStyle(int index) : mIndex(index) {}
    int index() const { return mIndex; }

private:
    // Counts from 0, as table records do. Scripts count from 1, so style 0 answers index 1.
    int mIndex;
};

// An installed language; one per language object, kept as long as the program.
class Language : public QObject {
public:
    explicit Language(COSALanguage* language) : mLanguage(language) {}
    COSALanguage* language() const { return mLanguage; }

private:
    // Borrowed from the application model; this class neither copies nor deletes it.
    COSALanguage* mLanguage;
};

// Makes a wrapper the first time it is needed and hands out the same pointer afterwards, so a
// caller may compare the objects but must not delete them.
QList<QObject*> SourceStyles()
{
    static SourceStyle* styles[kStyleCount] = {};
    QList<QObject*> list;
    for (int i = 0; i < kStyleCount; ++i) {
        if (!styles[i])
            styles[i] = new SourceStyle(i);
        list.append(styles[i]);
    }
    return list;
}

// Follows the present order of the model's list but finds wrappers by language pointer, so a
// language keeps its wrapper when the list grows or is reordered.
QList<QObject*> Languages()
{
    // Never destroyed, as the objects it holds: a table torn down at exit would leave them
    // unreachable, and the leak checker would report them.
    static auto* const objects = new QHash<COSALanguage*, Language*>;
    QList<QObject*> list;
    for (COSALanguage* language : gApplicationModel.GetLanguages()) {
        // A first lookup inserts a null pointer, and the reference names that slot in the table,
        // so the assignment below also stores the new wrapper.
        Language*& object = (*objects)[language];
        if (!object)
            object = new Language(language);
        list.append(object);
    }
    return list;
}

// Takes the bytes from the highest down whatever the machine's byte order: 0x61736372 becomes
// "ascr". The explicit length keeps four characters even if a byte is zero.
QString FourLetters(OSType code)
{
    const char letters[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    return QString::fromLatin1(letters, 4);
}

QString LanguageName(COSALanguage* language)
{
    return QString::fromStdU16String(language->GetName());
}

// The style table of the shared AppleScript component, read under the scripting lock and
// released as the kind of handle it is.
class StyleTable {
public:
    StyleTable() : mComponent(PellamMainController::appleScriptComponent().GetComponent())
    {
        // A failed read leaves a null handle, which record() and write() treat as a table without
        // records instead of as an error.
        if (mComponent && ASGetSourceStyles(mComponent, &mHandle) != noErr)
            mHandle = nullptr;
    }
    ~StyleTable()
    {
        if (!mHandle)
            return;
        // HomeResFile tells a handle that belongs to a resource file from a plain one. The two are
        // given back differently: a resource through ReleaseResource, a plain block through
        // DisposeHandle.
        if (HomeResFile(mHandle) >= 2)
            ReleaseResource(mHandle);
        else
            DisposeHandle(mHandle);
    }
    // The destructor gives the handle back, so a copy would release the same handle a second time.
    StyleTable(const StyleTable&) = delete;
    StyleTable& operator=(const StyleTable&) = delete;

    // The record of the style; null when the table does not hold it.
    UInt8* record(int index) const
    {
        // Measures to the end of the record, so one that is cut short counts as absent: index 2
        // needs a table of at least 54 bytes. Callers pass an index of 0 or more.
        if (!mHandle || std::size_t(GetHandleSize(mHandle)) < (std::size_t(index) + 1) * kRecordSize)
            return nullptr;
        // The pointer goes into the handle's block. Use it while this StyleTable lives and before
        // anything can move or resize that block.
        return reinterpret_cast<UInt8*>(*mHandle) + std::size_t(index) * kRecordSize;
    }
    // Sends the whole table back, so the other styles return as they were read. Call it after
    // changing the bytes of a record, while the same StyleTable is still alive.
    void write() const
    {
        if (mHandle)
            ASSetSourceStyles(mComponent, mHandle);
    }

private:
    // Declared first so that the lock is taken before the component is asked for anything and
    // released after the destructor body has given the handle back.
    SOSAThreadLocker mLock;
    ComponentInstance mComponent;
    Handle mHandle = nullptr;
};

// The Font Manager number of an installed font family; kInvalidFontFamily for a name the
// machine has no family of, or one the system text encoding cannot spell.
SInt16 FontFamilyNumber(const QString& name)
{
    if (name.isEmpty() || !QFontDatabase::hasFamily(name))
        return kInvalidFontFamily;
    std::string bytes;
    Str255 pascal = {};
    // The Font Manager is asked with a Pascal string, whose length byte allows at most 255 bytes.
    // The limit applies to the encoded bytes, not to the characters of the name.
    if (CarbonCore::EncodeText(name.toStdU16String(), CarbonCore::SystemTextEncoding(), bytes) != noErr
        || !CarbonCore::SetPascalString(pascal, bytes))
        return kInvalidFontFamily;
    return FMGetFontFamilyFromName(pascal);
}

// Table fields are big-endian on every machine, so the value is put together byte by byte: 0x01
// 0x2C reads as 300. This also works at an address that is not aligned.
UInt16 Get16(const UInt8* at)
{
    return UInt16(at[0] << 8 | at[1]);
}

// The reverse of Get16: 300 is stored as 0x01 0x2C.
void Put16(UInt8* at, UInt16 value)
{
    at[0] = UInt8(value >> 8);
    at[1] = UInt8(value);
}

// Asks the component for its list of style names, since the record fields used here hold no name.
// A component that cannot be reached, or a list without this item, gives the missing value instead
// of an error.
CAEDesc StyleName(int index)
{
    SOSAThreadLocker lock;
    const ComponentInstance component = PellamMainController::appleScriptComponent().GetComponent();
    CAEDesc names;
    if (!component || ASGetSourceStyleNames(component, 0, &names) != noErr)
        return MissingValue();
    CAEDesc name;
    AEKeyword keyword = 0;
    // Descriptor lists count from 1, so style 0 is item 1.
    if (AEGetNthDesc(&names, index + 1, typeWildCard, &keyword, &name) != noErr)
        return MissingValue();
    return name;
}

CAEDesc StyleProperty(int index, DescType property)
{
    switch (property) {
    case pClass: return CodeDesc(typeType, kClassSourceStyle);
    case pIndex: return IntegerDesc(index + 1);
    case pName: return StyleName(index);
    case pAllProperties:
        // Calls this function again for each declared property, so the record is made of the same
        // values a script gets by asking for them one at a time.
        return PropertiesRecord(DeclaredProperties(kClassSourceStyle), [index](DescType code) { return StyleProperty(index, code); });
    default: break;
    }
    // Opened only after the cases that can be answered without the table have returned.
    const StyleTable table;
    const UInt8* record = table.record(index);
    switch (property) {
    case pFontName:
        if (!record)
            return MissingValue();
        // Family and size are signed in the record, so the unsigned 16 bits are turned back into
        // SInt16 before use.
        return TextDesc(FontDisplayName(SInt16(Get16(record + 6)), record[8], SInt16(Get16(record + 10))));
    case pFontSize:
        // A style without a record answers 0 here, while its font name and colour answer the
        // missing value.
        return IntegerDesc(record ? SInt16(Get16(record + 10)) : 0);
    case pColor:
        if (!record)
            return MissingValue();
        return IntegerListDesc({Get16(record + 12), Get16(record + 14), Get16(record + 16)});
    default:
        Fail(errAENoSuchObject);
    }
}

// Sets one field of the style. The value is read before the table; every setter tells the
// editors to restyle, except a font name that has no usable family number.
void SetStyleProperty(int index, DescType property, const AEDesc& value)
{
    switch (property) {
    case pClass: case pIndex: case pName: case pAllProperties:
        Fail(kNotModifiable);
    case pFontName: {
        // Only a font this machine has: a style of any other font would show in some fallback
        // and read back as a name the script never gave.
        const QString name = TextOfValue(value);
        // Looked up before the table is opened, so a refused name leaves the style untouched.
        const SInt16 family = FontFamilyNumber(name);
        if (family == kInvalidFontFamily)
            Fail(paramErr, QStringLiteral("There is no font named \u201C%1\u201D on this computer.").arg(name));
        {
            const StyleTable table;
            if (UInt8* record = table.record(index)) {
                // Writes the family alone. The face at byte 8 and the size at byte 10 stay, so a
                // bold style remains bold in its new font.
                Put16(record + 6, UInt16(family));
                table.write();
            }
        }
        break;
    }
    case pFontSize: {
        const double size = RealOfValue(value);
        const StyleTable table;
        if (UInt8* record = table.record(index)) {
            // The clamp comes before the conversion because a double outside the range of SInt16
            // has no defined result there. The fraction is dropped: 12.7 is stored as 12, and
            // 40000 as 32767.
            Put16(record + 10, UInt16(SInt16(std::clamp(size, -32768.0, 32767.0))));
            table.write();
        }
        break;
    }
    case pColor: {
        // The whole list is checked and converted before the table is opened, so a wrong type, a
        // wrong count or a bad item leaves the old colour complete.
        if (value.descriptorType != typeAEList)
            Fail(errAEWrongDataType);
        long count = 0;
        if (AECountItems(&value, &count) != noErr || count != 3)
            Fail(errAEWrongDataType);
        UInt16 bits[3] = {};
        for (long i = 1; i <= 3; ++i) {
            CAEDesc item;
            AEKeyword keyword = 0;
            FailOSErr(AEGetNthDesc(&value, i, typeWildCard, &keyword, &item));
            // Scripts give 0 to 65535 and ColorComponentBits takes 0 to 1. It also clamps, so
            // 70000 ends as 65535 and -5 as 0.
            bits[i - 1] = ColorComponentBits(RealOfValue(item) / 65535.0);
        }
        const StyleTable table;
        if (UInt8* record = table.record(index)) {
            for (int i = 0; i < 3; ++i)
                Put16(record + 12 + 2 * i, bits[i]);
            table.write();
        }
        break;
    }
    default:
        Fail(errAENoSuchObject);
    }
    // The case blocks have closed their StyleTable by now, so the new values are written and this
    // function no longer holds the lock when observers are told.
    Foundation::NotificationCenter::defaultCenter().postNotificationName(
        kFormattingChanged, &Foundation::UserDefaults::standardUserDefaults());
}

CAEDesc LanguageProperty(COSALanguage* language, DescType property)
{
    switch (property) {
    case pClass: return CodeDesc(typeType, kClassLanguage);
    case pName: return TextDesc(LanguageName(language));
    // Signature and ID are the same four-letter text, which is also the key in the specifiers made
    // for a language.
    case pComponentSignature:
    case pID: return TextDesc(FourLetters(language->GetLanguageID()));
    case pIndex: {
        const auto& languages = gApplicationModel.GetLanguages();
        // Searched on each request instead of being stored, so the answer follows the model's
        // present order.
        const auto found = std::find(languages.begin(), languages.end(), language);
        return IntegerDesc(SInt32(found - languages.begin()) + 1);
    }
    case pRecordable: return BooleanDesc(language->SupportsRecording());
    case pSupportsAppleEvents: return BooleanDesc(language->SupportsAppleEvents());
    case pSupportsRunOnly: return BooleanDesc(language->SupportsExportRunOnly());
    case pAllProperties:
        return PropertiesRecord(DeclaredProperties(kClassLanguage), [language](DescType code) { return LanguageProperty(language, code); });
    default: Fail(errAENoSuchObject);
    }
}

// A style names itself by index, a language by its code.
CAEDesc ObjectSpecifier(QObject* object)
{
    // The application descriptor is left null, which as the container of a specifier stands for
    // the application itself.
    CAEDesc application, key, specifier;
    // The wrapper classes have no Q_OBJECT macro, so qobject_cast could not tell them apart.
    if (auto* style = dynamic_cast<SourceStyle*>(object)) {
        const SInt32 index = style->index() + 1;
        key.Set(typeSInt32, &index, sizeof index);
        // The false keeps CreateObjSpecifier from disposing of its inputs, which their own
        // destructors release.
        FailOSErr(CreateObjSpecifier(kClassSourceStyle, &application, formAbsolutePosition, &key, false, &specifier));
        return specifier;
    }
    auto* language = dynamic_cast<Language*>(object);
    if (!language)
        Fail(errAENoSuchObject);
    key = TextDesc(FourLetters(language->language()->GetLanguageID()));
    FailOSErr(CreateObjSpecifier(kClassLanguage, &application, formUniqueID, &key, false, &specifier));
    return specifier;
}

// Answers a get of the styles or languages themselves with specifiers a script can use again. One
// object gives a bare specifier, "every" a list.
OSErr GetObjects(const AEDesc& specifier, AppleEvent* reply)
{
    QList<QObject*> objects;
    const OSErr err = Scripting::ObjectsByEvaluatingSpecifier(specifier, objects);
    // The specifier is already known to ask for a style or language, so kNotServed, which would
    // pass the event on, becomes a plain "no such object".
    if (err != noErr)
        Fail(err == kNotServed ? OSErr(errAENoSuchObject) : err);
    DescType form = 0, actual = 0;
    Size size = 0;
    CAEDesc key;
    // The ordinal is read from the specifier because the resolved list cannot show it: with one
    // language installed, "every language" and "language 1" both resolve to one object, but the
    // first has to answer a list.
    bool every = AEGetKeyPtr(&specifier, keyAEKeyForm, typeEnumerated, &actual, &form, sizeof form, &size) == noErr
        && form == formAbsolutePosition && AEGetKeyDesc(&specifier, keyAEKeyData, typeWildCard, &key) == noErr
        && key.GetType() == typeAbsoluteOrdinal;
    if (every) {
        FourCharCode ordinal = 0;
        AEGetDescData(&key, &ordinal, sizeof ordinal);
        every = ordinal == kAEAll;
    }
    if (!every && objects.size() == 1) {
        PutResult(reply, ObjectSpecifier(objects.first()));
        return noErr;
    }
    CAEDesc list;
    FailOSErr(AECreateList(nullptr, 0, false, &list));
    for (QObject* object : objects) {
        const CAEDesc one = ObjectSpecifier(object);
        FailOSErr(AEPutDesc(&list, 0, &one));
    }
    PutResult(reply, list);
    return noErr;
}

OSErr HandleGetOrSet(const ScriptingEvent& request, AppleEvent* reply, bool set)
{
    const CAEDesc* direct = request.direct();
    if (!direct)
        return kNotServed;
    // Setting a style or language as a whole is not taken here; it ends at the property check
    // below and is passed on.
    if (!set && (request.directClass() == kClassSourceStyle || request.directClass() == kClassLanguage))
        return GetObjects(*direct, reply);
    if (!request.isPropertySpecifier())
        return kNotServed;
    const DescType kind = request.propertyContainerClass();
    if (kind != kClassSourceStyle && kind != kClassLanguage)
        return kNotServed;
    const AppleEvent* event = request.event();
    const DescType property = request.property();
    const CAEDesc& container = request.propertyContainer();
    QList<QObject*> objects;
    const OSErr err = Scripting::ObjectsByEvaluatingSpecifier(container, objects);
    if (err != noErr)
        Fail(err == kNotServed ? OSErr(errAENoSuchObject) : err);
    CAEDesc value;
    // Fetched once, before any object is touched, so a set without its value changes nothing.
    if (set && !Parameter(event, keyAEData, value))
        Fail(errAEParamMissed);
    // Works in both directions. For a set it makes the change and returns an empty descriptor,
    // which the loop below ignores.
    auto answer = [&](QObject* object) -> CAEDesc {
        if (auto* style = dynamic_cast<SourceStyle*>(object)) {
            if (set) {
                SetStyleProperty(style->index(), property, value);
                return {};
            }
            return StyleProperty(style->index(), property);
        }
        auto* language = dynamic_cast<Language*>(object);
        if (!language)
            Fail(errAENoSuchObject);
        if (set) {
            LanguageProperty(language->language(), property);  // -1728 for a property languages lack
            Fail(kNotModifiable);
        }
        return LanguageProperty(language->language(), property);
    };
    if (objects.size() == 1 && !set) {
        PutResult(reply, answer(objects.first()));
        return noErr;
    }
    CAEDesc list;
    FailOSErr(AECreateList(nullptr, 0, false, &list));
    // A set runs this loop for its effect alone: the list stays empty and is not sent.
    for (QObject* object : objects) {
        const CAEDesc one = answer(object);
        if (!set)
            FailOSErr(AEPutDesc(&list, 0, &one));
    }
    if (!set)
        PutResult(reply, list);
    return noErr;
}

}  // namespace

// Bit 0 of the face is bold and bit 1 italic; higher bits are masked off before the font is looked
// up. With a family called Verdana, face 1 gives "Verdana Bold" and face 3 "Verdana Bold Italic".
QString FontDisplayName(SInt16 family, UInt8 face, SInt16 size)
{
    const QFont font = QDFontToNSFont(family, face & 0x03, size);
    QString name = font.family();
    if ((face & 0x01) && (face & 0x02))
        name += QLatin1String(" Bold Italic");
    else if (face & 0x01)
        name += QLatin1String(" Bold");
    else if (face & 0x02)
        name += QLatin1String(" Italic");
    return name;
}

UInt16 ColorComponentBits(double component)
{
    // Clamping first keeps the product within 0 to 65535, which fits UInt16. A component of 0.5
    // gives 32767.5 and is stored as 32767.
    const float clamped = float(std::clamp(component, 0.0, 1.0));
    return UInt16(std::trunc(clamped * 65535.0f));
}

CAEDesc LanguageSpecifier(COSALanguage* language)
{
    const auto& languages = gApplicationModel.GetLanguages();
    // Compares pointers before the language is asked for anything, so null or a language that is
    // not listed gives the missing value without being dereferenced.
    if (std::find(languages.begin(), languages.end(), language) == languages.end())
        return MissingValue();
    CAEDesc application, specifier;
    CAEDesc key = TextDesc(FourLetters(language->GetLanguageID()));
    FailOSErr(CreateObjSpecifier(kClassLanguage, &application, formUniqueID, &key, false, &specifier));
    return specifier;
}

COSALanguage* LanguageOfSpecifier(const AEDesc& specifier)
{
    if (specifier.descriptorType != typeObjectSpecifier || DesiredClass(specifier) != kClassLanguage)
        Fail(errAEWrongDataType);
    QList<QObject*> objects;
    const OSErr err = Scripting::ObjectsByEvaluatingSpecifier(specifier, objects);
    if (err != noErr)
        Fail(err == kNotServed ? OSErr(errAENoSuchObject) : err);
    // Exactly one object has to come back: "every language" fails when two are installed.
    auto* language = objects.size() == 1 ? dynamic_cast<Language*>(objects.first()) : nullptr;
    if (!language)
        Fail(errAENoSuchObject);
    return language->language();
}

void InstallStyleAndLanguageElements()
{
    // A style is named by its name too ("source style \"Keywords\"").
    Scripting::SetApplicationElementProvider(
        QStringLiteral("orderedAppleScriptFormats"),
        {SourceStyles,
         [](QObject* object) {
             const CAEDesc name = StyleName(static_cast<SourceStyle*>(object)->index());
             try {
                 // The missing value that StyleName returns on failure is a type code. It must not
                 // be read as text, or it could pass for a style's name.
                 return name.GetType() == typeType ? QString() : TextOfValue(name);
             } catch (const CommandError&) {
                 // A name that cannot be read becomes empty, so one style does not break a lookup
                 // that goes through the others.
                 return QString();
             }
         },
         {}, nullptr,
         [](QObject* object, DescType property, AEDesc* value) {
             return ValueInto(value, [&] { return StyleProperty(static_cast<SourceStyle*>(object)->index(), property); });
         }});
    // Languages also supply their four-letter code, the key of the unique ID specifiers built in
    // ObjectSpecifier and LanguageSpecifier. Styles pass nullptr in that place, as their
    // specifiers go by index.
    Scripting::SetApplicationElementProvider(
        QStringLiteral("orderedOSALanguages"),
        {Languages, [](QObject* object) { return LanguageName(static_cast<Language*>(object)->language()); }, {},
         [](QObject* object) { return FourLetters(static_cast<Language*>(object)->language()->GetLanguageID()); },
         [](QObject* object, DescType property, AEDesc* value) {
             return ValueInto(value, [&] { return LanguageProperty(static_cast<Language*>(object)->language(), property); });
         }});
}

OSErr DispatchStyleEvent(const ScriptingEvent& request, AppleEvent* reply)
{
    if (request.eventClass() != kAECoreSuite)
        return kNotServed;
    const AEEventID eventID = request.eventID();
    if (eventID == kAECountElements)
        return CountApplicationElements(request.event(), reply, [](DescType type) {
            return type == kClassSourceStyle || type == kClassLanguage;
        });
    if (eventID != kAEGetData && eventID != kAESetData)
        return kNotServed;
    // The handler reports most errors through Fail, so it runs inside Answering, which also gets
    // the reply, instead of being called directly.
    return Answering(reply, [&] { return HandleGetOrSet(request, reply, eventID == kAESetData); });
}

}  // namespace StyleScripting

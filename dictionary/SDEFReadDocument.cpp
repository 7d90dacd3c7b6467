// Reading an sdef document: the entry points, the root element and the suites.

#include "dictionary/SDEFEntries.h"
#include "dictionary/SDEFReaderSupport.h"

#include "CarbonCore/MacErrors.h"
#include "Files/BundleFiles.h"
#include "Files/Files.h"

#include <sstream>

using namespace sdefreader;
using QVX::XML::IProcessor;

void SDEFDictionary::Read(const CFileSpec& file)
{
    // Read by the rule for whole files: a FIFO, a device or a file larger than any scripting
    // definition is refused at once, never waited on or read without end. A file that is not
    // there or may not be read leaves the dictionary empty.
    std::string text;
    const OSErr status = Files::ReadRegularFile(file.GetPath(), Files::BundleFileLimits::kScriptingDefinition, text);
    if (status == notAFileErr || status == fsDataTooBigErr)
        throw long(status);
    if (status != noErr)
        return;
    std::istringstream stream(text);
    SetFile(stream, file);
}

void SDEFDictionary::Read(const char* path)
{
    FSRef ref;
    const OSStatus status = FSPathMakeRef(reinterpret_cast<const UInt8*>(path), &ref, nullptr);
    if (status != noErr)
        throw long(status);
    Read(CFileSpec(ref));
}

void SDEFDictionary::ParseStream(std::istream& stream)
{
    QVX::XML::Parser parser;
    DictionaryXMLProc root(this);
    parser.Parse(&root, stream);
}

// --- The root -------------------------------------------------------------------------------

IProcessor* SDEFDictionary::DictionaryXMLProc::XMLElement(const XMLChar* name,
                                                          const AttributeMap& attributes)
{
    if (Is(name, u"dictionary")) {
        if (const XMLChar* title = Attr(attributes, u"title"))
            mDictionary->mTitle = title;
        if (const XMLChar* explorer = Attr(attributes, u"tl-explorer")) {
            if (Is(explorer, u"yes"))
                mDictionary->mShouldShowExplorer = true;
            else if (Is(explorer, u"no"))
                mDictionary->mShouldShowExplorer = false;
        }
        return this;
    }
    if (Is(name, u"suite")) {
        const XMLChar* suiteName = Attr(attributes, u"name");
        if (suiteName == nullptr) {
            mDictionary->AddError(nullptr, kSDEFError_RequiredAttributeMissing, u"name");
            return IgnoreContent();
        }
        return mDictionary->FindOrCreateSuite(suiteName)->XMLElement(name, attributes);
    }
    if (Is(name, u"documentation")) {
        auto copier = std::make_unique<CopyXMLProcessor>(mDocumentation);
        mDocumentation.clear();
        copier->XMLElement(name, attributes);
        mProcessor = std::move(copier);
        return mProcessor.get();
    }
    if (IsXInclude(name)) {
        mDictionary->AddError(nullptr, kSDEFError_UnsupportedFeature, name);
        return IgnoreContent();
    }
    // Unknown wrappers are looked through: their children count as top-level elements.
    return this;
}

void SDEFDictionary::DictionaryXMLProc::XMLClose(const XMLChar*)
{
    if (!mDocumentation.empty()) {
        mDictionary->SetDocumentation(mDocumentation);
        mDocumentation.clear();
    }
}

// --- Suites -----------------------------------------------------------------------------------

SDEFDictionary::SuiteEntry::SuiteEntry(SDEFDictionary* dictionary, const TCLString& name)
    : GCEntryBase(dictionary, name),
      mCommandsBrowser(&mCommands),
      mAllCommandsEntry(dictionary, name, this, &mCommands),
      mEventsBrowser(&mEvents),
      mAllEventsEntry(dictionary, name, this, &mEvents),
      mClassesBrowser(&mClasses),
      mAllClassesEntry(dictionary, name, this, &mClasses),
      mRecordsBrowser(&mRecords),
      mAllRecordsEntry(dictionary, name, this, &mRecords),
      mTypesBrowser(&mTypes),
      mAllTypesEntry(dictionary, name, this, &mTypes),
      mEnumerationsBrowser(&mEnumerations),
      mAllEnumerationsEntry(dictionary, name, this, &mEnumerations)
{
}

bool SDEFDictionary::SuiteEntry::IsBuiltInTypesSuite() const
{
    return mAECode == FOUR_CHAR_CODE("QVX ");
}

namespace {

template <class Map, class Entry>
void Enter(Map& map, const TCLString& name, Entry* entry)
{
    auto [where, inserted] = map.emplace(name, entry);
    if (!inserted)
        where->second = entry;
}

}  // namespace

IProcessor* SDEFDictionary::SuiteEntry::XMLElement(const XMLChar* name,
                                                   const AttributeMap& attributes)
{
    const bool typesSuite = IsBuiltInTypesSuite();
    const bool isType = Is(name, u"type");
    if (isType || Is(name, u"value-type")) {
        if (isType)
            mDictionary->AddError(this, kSDEFError_InvalidElementPlacement, u"type");
        const XMLChar* typeName = Attr(attributes, u"name");
        if (typeName == nullptr)
            return IgnoreContent();
        if (typesSuite && mDictionary->FindTypeByName(typeName) != nullptr)
            return IgnoreContent();
        ValueTypeEntry* type = mDictionary->FindOrCreateType(typeName, this);
        Enter(mTypes, typeName, type);
        return type->XMLElement(name, attributes);
    }
    const bool isEnumeration = Is(name, u"enumeration");
    const bool isRecord = !isEnumeration && Is(name, u"record-type");
    const bool isClass = !isEnumeration && !isRecord && Is(name, u"class");
    if (isEnumeration || isRecord || isClass) {
        const XMLChar* entryName = Attr(attributes, u"name");
        if (entryName == nullptr) {
            mDictionary->AddError(this, kSDEFError_RequiredAttributeMissing, u"name");
            return IgnoreContent();
        }
        if (typesSuite && mDictionary->FindTypeByName(entryName) != nullptr)
            return IgnoreContent();
        if (isEnumeration) {
            EnumerationEntry* entry = mDictionary->FindOrCreateEnumeration(entryName, this);
            Enter(mEnumerations, entryName, entry);
            return entry->XMLElement(name, attributes);
        }
        if (isRecord) {
            RecordEntry* entry = mDictionary->FindOrCreateRecord(entryName, this);
            Enter(mRecords, entryName, entry);
            return entry->XMLElement(name, attributes);
        }
        ClassEntry* entry = mDictionary->FindOrCreateClass(entryName, this);
        Enter(mClasses, entryName, entry);
        return entry->XMLElement(name, attributes);
    }
    if (Is(name, u"class-extension")) {
        const XMLChar* extends = Attr(attributes, u"extends");
        if (extends == nullptr) {
            mDictionary->AddError(this, kSDEFError_RequiredAttributeMissing, u"extends");
            return IgnoreContent();
        }
        ClassEntry* extended = mDictionary->FindClassByName(extends);
        if (extended == nullptr) {
            mDictionary->AddError(this, kError_ExtendsUndefinedClass, extends);
            return IgnoreContent();
        }
        return extended->XMLElement(name, attributes);
    }
    const bool isCommand = Is(name, u"command");
    if (isCommand || Is(name, u"event")) {
        bool makesEvent = !isCommand;
        if (isCommand) {
            const XMLChar* code = Attr(attributes, u"code");
            if (code != nullptr && std::char_traits<char16_t>::length(code) == 8) {
                const TCLString text(code);
                makesEvent = IsHandlerEvent(StringToCodeText(text.substr(0, 4)),
                                            StringToCodeText(text.substr(4)));
            }
            if (const XMLChar* event = Attr(attributes, u"tl-event")) {
                if (*event == 0 || Is(event, u"no"))
                    makesEvent = false;
                else if (Is(event, u"yes"))
                    makesEvent = true;
            }
        }
        const XMLChar* commandName = Attr(attributes, u"name");
        if (commandName == nullptr) {
            mDictionary->AddError(this, kSDEFError_RequiredAttributeMissing, u"name");
            return IgnoreContent();
        }
        if (typesSuite && mDictionary->FindCommandByName(commandName) != nullptr)
            return IgnoreContent();
        if (makesEvent) {
            EventEntry* event = mDictionary->CreateEvent(commandName, this);
            if (isCommand)
                event->SetTLWasCommand(true);
            mEvents.emplace(commandName, event);
            return event->XMLElement(isCommand ? u"command" : u"event", attributes);
        }
        CommandEntry* command = mDictionary->CreateCommand(commandName, this);
        mCommands.emplace(commandName, command);
        return command->XMLElement(u"command", attributes);
    }
    if (Is(name, u"suite"))
        return EntryBase::XMLElement(u"----", attributes);
    return EntryBase::XMLElement(name, attributes);
}

#pragma once
// Script IDs: an OSAID (a number a scripting-component instance hands out for a compiled
// script, a script context or a script value) together with the instance that owns it.
//
// COSAIDReader is a view: it names an ID and never disposes of anything, so the owner of the
// ID must outlive it. COSAID owns its ID and disposes of it (OSADispose) whenever it is freed,
// replaced or destroyed. Every operation is a thin binding of one or two scripting-component
// calls; a failing status is thrown as `long` once the operation has disposed of its
// temporaries. The callers hold the scripting lock around these calls; the classes take no
// lock of their own.
//
// The virtual operations keep a fixed order, since the application builds COSAID objects
// itself and relies on the table: the reader's destructor, SetOSAID and HasOpenHandler, then
// COSAID's Set, the Load and LoadFile forms, StoreFile, the Aquire and Copy forms and Free.
//
// Mode flags go to the scripting component unchanged unless said otherwise; IDs and types
// are 32-bit codes.

#include "MacToolboxLib/CAEDesc.h"

#include "OSA/OSA.h"

#include <QString>
#include <initializer_list>
#include <string>

class COSAID;

class COSAIDReader {
public:
    // No ID, no component; bind it with SetOSAID.
    COSAIDReader() = default;
    COSAIDReader(const COSAIDReader&) = default;
    COSAIDReader& operator=(const COSAIDReader&) = default;
    virtual ~COSAIDReader() = default;

    // Names `script` of `component`; disposes of nothing.
    virtual void SetOSAID(ComponentInstance component, OSAID script);
    // Whether the script has a handler for opening documents; false with no ID.
    virtual bool HasOpenHandler() const;

    ComponentInstance GetComponent() const { return mComponent; }
    OSAID GetOSAID() const { return mScript; }

    // Throws `status` when it is not noErr.
    void FailOSErr(long status) const { ::FailOSErr(status); }

    // --- Compiling and running ------------------------------------------------------------

    // Compiles into the held ID: with none a new ID lands here; with one the compiled script
    // takes its place (mode 2 compiles into it as a context). The held ID is not disposed of.
    void Compile(const AEDesc* source, long mode);

    // Runs the script; the result is dropped, put into `result` (as Get does for '****'), or
    // owned by `result`, which is freed first and must share this ID's component. A context
    // gives the script its globals and parent.
    void Execute(long mode) const;
    void Execute(CAEDesc& result, long mode) const;
    void Execute(COSAID& result, long mode) const;
    void Execute(const COSAIDReader& context, COSAID& result, long mode) const;
    void Execute(const COSAIDReader& context, CAEDesc& result, long mode) const;

    // Hands `event` to the script.
    void ExecuteEvent(const AEDesc* event, long mode) const;
    void ExecuteEvent(const AEDesc* event, COSAID& result, long mode) const;
    void ExecuteEvent(const AEDesc* event, CAEDesc& result, long mode) const;

    // Calls a handler of the script by name with a subroutine event ('ascr'/'psbr') that is
    // handed to the script, never sent. CallFunctionParamList takes the name and the list of
    // arguments as descriptors; the other forms take a C-string name and up to five
    // arguments. Call drops the result.
    void CallFunctionParamList(const CAEDescReader& name, COSAID& result,
                               const CAEDescReader& parameters, long mode) const;
    void CallFunctionParamList(const CAEDescReader& name, CAEDesc& result,
                               const CAEDescReader& parameters, long mode) const;
    void CallFunction(const char* name, COSAID& result, long mode) const;
    void CallFunction(const char* name, COSAID& result, const CAEDescReader& a1, long mode) const;
    void CallFunction(const char* name, COSAID& result, const CAEDescReader& a1,
                      const CAEDescReader& a2, long mode) const;
    void CallFunction(const char* name, COSAID& result, const CAEDescReader& a1,
                      const CAEDescReader& a2, const CAEDescReader& a3, long mode) const;
    void CallFunction(const char* name, COSAID& result, const CAEDescReader& a1,
                      const CAEDescReader& a2, const CAEDescReader& a3, const CAEDescReader& a4,
                      long mode) const;
    void CallFunction(const char* name, COSAID& result, const CAEDescReader& a1,
                      const CAEDescReader& a2, const CAEDescReader& a3, const CAEDescReader& a4,
                      const CAEDescReader& a5, long mode) const;
    void CallFunction(const char* name, CAEDesc& result, long mode) const;
    void CallFunction(const char* name, CAEDesc& result, const CAEDescReader& a1, long mode) const;
    void CallFunction(const char* name, CAEDesc& result, const CAEDescReader& a1,
                      const CAEDescReader& a2, long mode) const;
    void CallFunction(const char* name, CAEDesc& result, const CAEDescReader& a1,
                      const CAEDescReader& a2, const CAEDescReader& a3, long mode) const;
    void CallFunction(const char* name, CAEDesc& result, const CAEDescReader& a1,
                      const CAEDescReader& a2, const CAEDescReader& a3, const CAEDescReader& a4,
                      long mode) const;
    void CallFunction(const char* name, CAEDesc& result, const CAEDescReader& a1,
                      const CAEDescReader& a2, const CAEDescReader& a3, const CAEDescReader& a4,
                      const CAEDescReader& a5, long mode) const;
    void Call(const char* name, long mode) const;
    void Call(const char* name, const CAEDescReader& a1, long mode) const;
    void Call(const char* name, const CAEDescReader& a1, const CAEDescReader& a2, long mode) const;
    void Call(const char* name, const CAEDescReader& a1, const CAEDescReader& a2,
              const CAEDescReader& a3, long mode) const;
    void Call(const char* name, const CAEDescReader& a1, const CAEDescReader& a2,
              const CAEDescReader& a3, const CAEDescReader& a4, long mode) const;
    void Call(const char* name, const CAEDescReader& a1, const CAEDescReader& a2,
              const CAEDescReader& a3, const CAEDescReader& a4, const CAEDescReader& a5,
              long mode) const;

    // --- Display and source text ----------------------------------------------------------
    // The descriptor forms hand a new descriptor to the caller (the `AEDesc*` one is
    // overwritten, not disposed of); the CAEDesc forms free it first.

    // 'STXT' that the component cannot give falls back to 'TEXT' with mode 0.
    void Display(AEDesc* text, DescType type, long mode) const;
    void Display(CAEDesc& text, DescType type, long mode) const;
    void Display(std::u16string& text, long mode) const;
    void Display(std::string& text, long mode) const;  // in the system encoding
    void Display(QString& text, long mode) const;
    void Display(OSAAttributedString& text, long mode) const;

    // The source as `type` ('best' asks for styled text, then plain text); an ID without
    // source gives its display form instead.
    void GetSource(AEDesc* source, DescType type) const;
    void GetSource(CAEDesc& source, DescType type) const;
    void GetSource(std::u16string& source) const;
    void GetSource(std::string& source) const;  // in the system encoding
    void GetSource(QString& source) const;
    void GetSource(OSAAttributedString& source, long mode) const;

    // --- Values and their kind --------------------------------------------------------------

    // The value as a descriptor of `type`; Unicode text asked for as '****', 'best', 'utxt' or
    // 'STXT' comes in its display form for people. With no ID the null descriptor. `value`
    // must be an initialised descriptor: what it held is disposed of.
    void Get(AEDesc* value, DescType type, long mode) const;
    void Get(CAEDesc& value, DescType type, long mode) const;
    // 'scpt' for a compiled script or context, 'null' with no ID, else the value's best type.
    DescType GetType() const;
    bool IsText() const;
    bool IsFile() const;
    bool IsMissingValue() const;  // false on any failure
    bool IsUndefined() const;     // false on any failure

    // --- Handlers and properties ------------------------------------------------------------

    // Whether the script has a handler for the event; false on any failure.
    bool HasHandler(AEEventClass eventClass, AEEventID eventID) const;
    // Whether the script handles `event` (a subroutine call by its 'snam').
    bool HasHandler(const AEDesc* event) const;
    // The ID of the handler or property of that Pascal-string name, owned by the caller. A
    // name the component refuses with -50 is tried again between vertical bars.
    void GetHandler(const unsigned char* name, OSAID* handler) const;
    void GetProperty(const unsigned char* name, OSAID* property) const;
    // By a 'TEXT' name or a property code.
    void GetProperty(const AEDesc* name, OSAID* property) const;

    // --- Storing (the ID itself is left as it is) ---------------------------------------------
    // `keepSource` false stores the script run-only. `creator` is the creator code of a file
    // that has to be made (file type 'osas'). A URL is UTF-16 text of `length` units.

    // Into a new 'scpt' descriptor (overwritten, not disposed of), or into a freed CAEDesc.
    void Store(AEDesc* data, bool keepSource) const;
    void Store(CAEDesc& data, bool keepSource) const;
    // Into the data fork: of an existing file, of the named file in a folder, of the file a
    // URL names. The fork is replaced as a whole: a failure leaves the old file as it was.
    void StoreDF(const FSRef* file, bool keepSource) const;
    void StoreDF(const FSRef* folder, const HFSUniStr255* name, OSType creator, bool keepSource) const;
    void StoreDF(unsigned short length, const unsigned short* url, OSType creator, bool keepSource) const;
    // As resource 'scpt' 128 of the resource fork; the other resources stay as they are, and
    // the old 'scpt' 128 stays on disk until the new one has been written.
    void Store(const FSRef* file, bool keepSource) const;
    void Store(const FSRef* folder, const HFSUniStr255* name, OSType creator, bool keepSource) const;
    void Store(unsigned short length, const unsigned short* url, OSType creator, bool keepSource) const;

protected:
    // Builds the subroutine event for a handler `name` with `arguments` (a list, or null for
    // none) and runs it into `result`.
    void RunSubroutine(const AEDesc& name, const AEDesc* arguments, COSAID& result, long mode) const;
    void RunSubroutine(const char* name, std::initializer_list<const CAEDescReader*> arguments,
                       COSAID& result, long mode) const;
    void RunSubroutine(const char* name, std::initializer_list<const CAEDescReader*> arguments,
                       CAEDesc& result, long mode) const;
    // The stored data of the script, as bytes.
    std::string StoredBytes(bool keepSource) const;

    OSAID mScript = kOSANullScript;
    ComponentInstance mComponent = nullptr;
};

class COSAID : public COSAIDReader {
public:
    // No ID yet, in `component`.
    explicit COSAID(ComponentInstance component = nullptr) { mComponent = component; }
    // An ID made of the value, as Set does.
    COSAID(ComponentInstance component, const AEDesc* value);
    COSAID(const COSAID&) = delete;
    COSAID& operator=(const COSAID&) = delete;
    ~COSAID() override;

    // Owns `script` of `component` from now on; the pair already held changes nothing.
    void SetOSAID(ComponentInstance component, OSAID script) override;
    // Disposes of the value held before; nothing more for an empty ('null') value. A value
    // without data of another type (an empty text) becomes a value of the component.
    virtual void Set(const AEDesc* value);
    // A compiled script from a file: its resource 'scpt' 128, or else its data fork when that
    // holds one (`fromDataFork` tells which).
    virtual void Load(const FSRef* file, long mode);
    virtual void Load(const FSRef* file, bool& fromDataFork, long mode);
    // From stored data, or from the file a file descriptor names.
    virtual void Load(const AEDesc* data, long mode);
    // Through the component's whole-file calls; `storable` tells whether StoreFile can write
    // the script back into the same file.
    virtual void LoadFile(const FSRef& file, bool& storable, long mode);
    virtual void LoadFile(const FSRef& file, long mode);
    virtual void StoreFile(const FSRef& file, long mode);
    // Takes the other's ID and component (the other is left with neither).
    virtual void Aquire(COSAID& other);
    // Takes ownership of the ID a reader names.
    virtual void Aquire(const COSAIDReader& reader);
    // Takes ownership of `script` in the component already held.
    virtual void Aquire(OSAID script);
    // A copy of the other's script, made in this component.
    virtual void Copy(const COSAID& other);
    // A copy of `script` (0 empties this one); copying the held ID itself is safe.
    virtual void Copy(OSAID script);
    // Disposes of the held ID (ignoring the component's status); the component stays.
    virtual void Free();

    // Disposes of the held ID, then binds to `component`.
    void SetComponent(ComponentInstance component);
    // Whether the data fork ends in the stored-script trailer; false on any failure.
    static bool IsDataForkScript(const FSRef* file);

};

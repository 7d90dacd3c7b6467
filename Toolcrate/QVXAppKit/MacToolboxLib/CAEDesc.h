#pragma once
// The two descriptor classes every Apple-event value of the lower layers travels in.
//
// CAEDescReader is exactly the platform's AEDesc (a type code and a data handle) with
// operations added: it can be passed wherever the platform asks for an AEDesc*, and it never
// disposes of anything, so it may view data that belongs to someone else. CAEDesc is the
// owning form: it disposes of its data when it is freed, replaced or destroyed. A CAEDesc is
// duplicated with Copy and handed over with Aquire (or by moving it); it cannot be copied by
// value, so no data ever ends up with two owners.
//
// Every failure is thrown as the platform status in a `long`. Operations that "free first"
// leave the descriptor empty when filling it fails.

#include "MacToolboxLib/FailOSErr.h"
#include "MacToolboxLib/ToolboxValueTypes.h"

#include "AppleEvents/AEDataModel.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <string>

class CAEDesc;
class COSAIDReader;
struct AliasRecord;
struct FSRef;
struct HFSUniStr255;

class CAEDescReader : public AEDesc {
public:
    // An empty view: type 'null', no data.
    CAEDescReader() : AEDesc{typeNull, nullptr} {}
    // A view of another descriptor's two fields; nothing is copied and nothing owned.
    explicit CAEDescReader(const AEDesc& viewed) : AEDesc(viewed) {}

    DescType GetType() const { return descriptorType; }
    bool HasData() const { return dataHandle != nullptr; }
    Size GetDataSize() const { return AEGetDescDataSize(this); }

    // Throws `status` when it is not noErr.
    void FailOSErr(long status) const { ::FailOSErr(status); }

    // --- Raw data --------------------------------------------------------------------------

    // `out` becomes this descriptor coerced to `type`. An empty descriptor (type 'null') gives
    // an empty `out` when `type` is 'null' and throws -1700 otherwise. A descriptor of another
    // type without data is a value (an empty text): coerced like any other, -1700 when the
    // platform makes nothing of it.
    void CoerceTo(DescType type, CAEDesc& out) const;
    // Copies at most `size` bytes of the data into `buffer`.
    void GetData(void* buffer, Size size) const;
    // A new unlocked handle with a copy of the data, owned by the caller; null for a
    // descriptor without data or of type 'null'.
    Handle CopyHandle() const;
    // A new pointer block with a copy of the data, owned by the caller.
    Ptr CopyPtr() const;

    // --- Lists, records and Apple events (items are numbered from 1) -----------------------

    long CountItems() const;
    // Frees `out`, then gives it the item at `index` coerced to `type` (its keyword dropped).
    void GetItem(long index, CAEDesc& out, DescType type = typeWildCard) const;
    void AppendItem(const CAEDescReader& item);
    AEKeyword GetPropertyKeyword(long index) const;
    void GetProperty(AEKeyword keyword, CAEDesc& out, DescType type = typeWildCard) const;
    void SetProperty(AEKeyword keyword, const CAEDescReader& value);
    void SetProperty(AEKeyword keyword, DescType type, const void* bytes, Size length);
    void SetParameter(AEKeyword keyword, const CAEDescReader& value);
    void GetAttribute(AEKeyword keyword, CAEDesc& out, DescType type = typeWildCard) const;
    void SetAttribute(AEKeyword keyword, const CAEDescReader& value);

    // Lists and records: true when they hold no items. Other types: true for a descriptor
    // without data or of type 'null'.
    bool EmptyList() const;
    // Appends a copy of every item to `targetList`, in order.
    void CopyItems(CAEDesc& targetList) const;
    // Puts a copy of every field (or parameter) into `target` under the same keyword.
    void CopyProperties(CAEDescReader& target) const;
    // Copies the carried-over event attributes (subject, optional keywords, timeout,
    // interaction, source, missed keyword, original address, accept timeout, reply
    // requested) into the event `target`: from an event its attributes, from anything else
    // its fields of those keywords. Keywords it lacks are skipped.
    void CopyAttributes(CAEDescReader& target) const;
    // As CopyAttributes reads an event, whatever this descriptor's type.
    void CopyAttributesToRecord(CAEDescReader& target) const;
    // The event's return ID.
    SInt32 GetReturnID() const;
    // The first 8 data bytes as a Pascal string of length 8 (bytes beyond the data keep what
    // the string held).
    void GetEventIdentifier(StringPtr identifier) const;

    // --- Typed getters: numbers, codes, geometry --------------------------------------------
    // Each reads a fixed set of types directly and coerces anything else; an empty
    // descriptor throws -1700.

    SInt32 GetLong() const;
    // A 'long' keeps its low 16 bits.
    SInt16 GetShort() const;
    UInt32 GetULong() const;
    UInt16 GetUShort() const;
    SInt64 GetLongLong() const;
    Fixed GetFixed() const;
    double GetDouble() const;
    float GetFloat() const;
    bool GetBool() const;
    DescType GetTypeType() const;
    DescType GetEnumeration() const;
    OSType GetSignature() const;
    ProcessSerialNumber GetPSN() const;
    LongDateTime GetLongDateTime() const;
    void GetRGBColor(RGBColor* color) const;
    void GetQDRect(Rect* rect) const;
    void GetQDPoint(Point* point) const;

    // --- Typed getters: text ----------------------------------------------------------------

    // UTF-16 units in the machine's byte order (the toolbox's TCLString).
    void GetString(std::u16string& out) const;
    // 8 bits: system encoding for 'TEXT' and text coerced to it, UTF-8 for 'utf8' and 'utxt',
    // the URL's own bytes for 'furl' and 'aprl'.
    void GetString(std::string& out) const;
    // A platform string.
    void GetString(QString& out) const;
    // The bytes of 'TEXT', 'aprl', 'furl' and 'utf8'; anything else as UTF-8.
    void GetStringData(std::string& out) const;
    QByteArray GetCFData() const;
    // At most `maximumLength` (up to 255) characters as a Pascal string.
    void GetPString(StringPtr string, long maximumLength) const;
    void GetStr32(StringPtr string) const { GetPString(string, 32); }
    void GetStr100(StringPtr string) const { GetPString(string, 100); }
    void GetStr255(StringPtr string) const { GetPString(string, 255); }
    // At most bufferSize - 1 characters and a terminating 0 byte.
    void GetCString(char* buffer, long bufferSize) const;
    // A new pointer block with the text and a terminating 0 byte, owned by the caller.
    Ptr CopyCString() const;

    // --- URLs -----------------------------------------------------------------------------

    QUrl GetCFURL() const;

    // --- File references ---------------------------------------------------------------------

    // The item the descriptor names: a file reference, a path (POSIX or absolute HFS), an
    // application URL, or anything the platform coerces to a file reference.
    void GetFileSpec(FSRef* item) const;
    // The folder of the item and the item's name; the item itself need not exist unless the
    // descriptor is a file reference.
    void GetFileSpec(FSRef* folder, HFSUniStr255* name) const;
    // As GetFileSpec, with an application URL that is no file reference read as a URL string.
    void GetAppFileSpec(FSRef* item) const;

    // --- Predicates and equality -------------------------------------------------------------

    bool IsText() const;
    bool IsFile() const;
    bool IsUndefined() const;
    bool IsMissingValue() const;

    // Values of the same type compared by value: numbers numerically, text literally, lists
    // item by item, records field by field whatever their order.
    bool operator==(const CAEDescReader& other) const;
};

class CAEDesc : public CAEDescReader {
public:
    // The process-wide constants: 'bool' true, 'bool' false and the empty descriptor.
    static const CAEDesc sTrue;
    static const CAEDesc sFalse;
    static const CAEDesc sEmpty;

    CAEDesc() = default;
    explicit CAEDesc(bool value);
    // A descriptor of `type` with a copy of the handle's bytes; the handle's state is kept.
    CAEDesc(DescType type, Handle data);
    // The parameter or field `keyword` of an event or record, coerced to `type`.
    CAEDesc(const AEDesc* container, AEKeyword keyword, DescType type);
    explicit CAEDesc(const ProcessSerialNumber* process);
    // 'TEXT' with the Pascal string's characters.
    explicit CAEDesc(ConstStr255Param pascal);
    // The value of a script ID, as COSAIDReader::Get gives it for '****' with mode 0.
    explicit CAEDesc(const COSAIDReader& script);
    // Stray pointers would otherwise turn into the Boolean constructor.
    CAEDesc(const void*) = delete;

    // Moving hands the data over as Aquire does.
    CAEDesc(CAEDesc&& other) noexcept;
    CAEDesc& operator=(CAEDesc&& other) noexcept;
    CAEDesc(const CAEDesc&) = delete;
    CAEDesc& operator=(const CAEDesc&) = delete;
    // Frees the descriptor, then takes the value of the script ID as the constructor does.
    CAEDesc& operator=(const COSAIDReader& script);

    virtual ~CAEDesc();
    // Disposes of the data; a descriptor without data is left as it is, type included.
    virtual void Free();

    void Set(DescType type, const void* bytes, Size length);
    void Set(DescType type, Handle data);
    // A deep copy of `source`; an empty source leaves this descriptor empty.
    void Copy(const AEDesc* source);
    // Takes over the other descriptor's value and leaves it empty.
    void Aquire(CAEDesc& other);
    void MakeList();
    void MakeRecord();
    // 'utxt' with the string's UTF-16 units; a null string leaves the descriptor empty.
    void SetString(const QString& string);
    // 'furl' with the URL's bytes.
    void SetCFURL(const QUrl& url);
    // 'furl' of the item, or of the item `name` in `folder`.
    void SetCFURL(const FSRef* item);
    void SetCFURL(const FSRef* folder, const HFSUniStr255* name);
    // 'alis' with the alias record's bytes, or with a minimal alias record of the item.
    void SetAlias(AliasRecord** alias);
    void SetAlias(const FSRef* item);
    // The item in the form `desiredType` asks for: its HFS path as text ('ctxt', 'TEXT' and
    // the other text types), 'fsrf', 'alis', or else 'furl'.
    void SetFileSpec(const FSRef* item, DescType desiredType);

    using CAEDescReader::CoerceTo;
    // Coerces in place; an empty descriptor ('null') stays empty without an error. One without
    // data of another type is coerced (an empty text becomes an empty text of the other type),
    // and becomes empty, without an error, when the platform makes nothing of it.
    void CoerceTo(DescType type);
    // Becomes `source` coerced to `type`; an empty source gives an empty descriptor, a source
    // without data as the in-place form does.
    void CoerceTo(const AEDesc* source, DescType type);
};

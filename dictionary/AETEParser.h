#pragma once
// A walker over classic Apple-event terminology ('aete', and the system's 'aeut', which has
// the same layout) held in a memory handle. It builds nothing itself: it reports every
// record to a handler, in document order, with a begin and an end call around each record
// that holds others (suites, events, classes, elements, enumerations and the header). A
// handler's false answer ends the walk at once.
//
// Numbers are read as they lie in memory, in the machine's byte order: the data must already
// be in host order. Counts are signed 16-bit (zero or less means no items); texts are Pascal
// strings; a pad skips one byte when the offset from the start of the data is odd.
//
// The walk never reads past the end of the handle's data: terminology that ends early, or
// whose counts or lengths point beyond its end, throws errAECorruptData (-1702) as a `long`,
// with the offset left where reading stopped.

#include "CarbonCore/MacTypes.h"

class AETEParser {
public:
    struct HeaderRec {
        long position;
        UInt8 majorVersion;
        UInt8 minorVersion;
        UInt16 languageCode;
        UInt16 scriptCode;
    };
    struct SuiteRec {
        long position;
        Str255 name;
        Str255 description;
        FourCharCode suiteCode;
        UInt16 level;
        UInt16 version;
    };
    struct EventRec {
        long position;
        FourCharCode suiteCode;
        Str255 name;
        Str255 description;
        FourCharCode eventClass;
        FourCharCode eventID;
        FourCharCode replyType;
        Str255 replyDescription;
        UInt16 replyFlags;
        FourCharCode directParameterType;
        Str255 directParameterDescription;
        UInt16 directParameterFlags;
    };
    struct ParamRec {
        long position;
        FourCharCode suiteCode;
        FourCharCode eventID;
        Str255 name;
        FourCharCode keyword;
        FourCharCode type;
        Str255 description;
        UInt16 flags;
    };
    struct ClassRec {
        long position;
        FourCharCode suiteCode;
        Str255 name;
        FourCharCode classID;
        Str255 description;
    };
    struct PropRec {
        long position;
        FourCharCode suiteCode;
        FourCharCode classID;
        Str255 name;
        FourCharCode propertyCode;
        FourCharCode type;
        Str255 description;
        UInt16 flags;
    };
    struct ElementRec {
        long position;
        FourCharCode suiteCode;
        FourCharCode classID;
        FourCharCode elementClass;
    };
    struct KeyFormRec {
        long position;
        FourCharCode suiteCode;
        FourCharCode classID;
        FourCharCode elementClass;
        FourCharCode keyForm;
    };
    struct OperRec {
        long position;
        FourCharCode suiteCode;
        Str255 name;
        FourCharCode operatorCode;
        Str255 description;
    };
    struct EnumRec {
        long position;
        FourCharCode suiteCode;
        FourCharCode enumerationID;
    };
    struct EnumrRec {
        long position;
        FourCharCode suiteCode;
        FourCharCode enumerationID;
        Str255 name;
        FourCharCode enumeratorCode;
        Str255 description;
    };

    // Receives the records; each answer says whether the walk goes on. The records are valid
    // only during the call.
    class IAETEHandler {
    public:
        virtual ~IAETEHandler() = default;
        virtual bool EnumProc(AETEParser& parser, const EnumRec& record, bool begin) = 0;
        virtual bool EnumrProc(AETEParser& parser, const EnumrRec& record) = 0;
        virtual bool OperProc(AETEParser& parser, const OperRec& record) = 0;
        virtual bool EventProc(AETEParser& parser, const EventRec& record, bool begin) = 0;
        virtual bool ParamProc(AETEParser& parser, const ParamRec& record) = 0;
        virtual bool ClassProc(AETEParser& parser, const ClassRec& record, bool begin) = 0;
        virtual bool PropProc(AETEParser& parser, const PropRec& record) = 0;
        virtual bool ElemProc(AETEParser& parser, const ElementRec& record, bool begin) = 0;
        virtual bool KeyFormProc(AETEParser& parser, const KeyFormRec& record) = 0;
        virtual bool SuiteProc(AETEParser& parser, const SuiteRec& record, bool begin) = 0;
        virtual bool HeaderProc(AETEParser& parser, const HeaderRec& record, bool begin) = 0;
    };

    // Goes on after every record; handlers override what they need.
    class AETEHandlerBase : public IAETEHandler {
    public:
        bool EnumProc(AETEParser&, const EnumRec&, bool) override { return true; }
        bool EnumrProc(AETEParser&, const EnumrRec&) override { return true; }
        bool OperProc(AETEParser&, const OperRec&) override { return true; }
        bool EventProc(AETEParser&, const EventRec&, bool) override { return true; }
        bool ParamProc(AETEParser&, const ParamRec&) override { return true; }
        bool ClassProc(AETEParser&, const ClassRec&, bool) override { return true; }
        bool PropProc(AETEParser&, const PropRec&) override { return true; }
        bool ElemProc(AETEParser&, const ElementRec&, bool) override { return true; }
        bool KeyFormProc(AETEParser&, const KeyFormRec&) override { return true; }
        bool SuiteProc(AETEParser&, const SuiteRec&, bool) override { return true; }
        bool HeaderProc(AETEParser&, const HeaderRec&, bool) override { return true; }
    };

    // `handler` is not owned; null walks the data without reporting anything.
    explicit AETEParser(IAETEHandler* handler) : mHandler(handler) {}
    virtual ~AETEParser() = default;
    AETEParser(const AETEParser&) = delete;
    AETEParser& operator=(const AETEParser&) = delete;

    // The header at `offset` and all its suites; `offset` ends behind the last record read.
    bool Parse(Handle data, long& offset);
    // One suite at `offset` (a position remembered from an earlier walk), without the header.
    bool ParseSuite(Handle data, long& offset);
    // One class or one enumeration at `offset`, reported as inside the suite `suiteCode`.
    bool ParseClass(Handle data, long& offset, FourCharCode suiteCode);
    bool ParseEnumeration(Handle data, long& offset, FourCharCode suiteCode);

private:
    class Reader;

    bool ReadSuite(Reader& reader);
    bool ReadEvent(Reader& reader, FourCharCode suiteCode);
    bool ReadClass(Reader& reader, FourCharCode suiteCode);
    bool ReadElement(Reader& reader, FourCharCode suiteCode, FourCharCode classID);
    bool ReadEnumeration(Reader& reader, FourCharCode suiteCode);

    IAETEHandler* mHandler;
};

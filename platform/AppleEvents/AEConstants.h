#pragma once
// Four-character codes of the Apple-event descriptor layer: descriptor types, keywords of
// records and events, event attributes, the standard event classes and IDs, and the codes
// object specifiers are built from. Every value is the code's four Mac OS Roman characters
// packed most significant byte first.

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacTypes.h"

// Descriptor types ----------------------------------------------------------------------------

enum : DescType {
    typeNull = FOUR_CHAR_CODE("null"),         // the empty descriptor
    typeWildCard = FOUR_CHAR_CODE("****"),     // "any type": asks for the value as it is
    typeAEList = FOUR_CHAR_CODE("list"),
    typeAERecord = FOUR_CHAR_CODE("reco"),
    typeAppleEvent = FOUR_CHAR_CODE("aevt"),

    // Numbers
    typeBoolean = FOUR_CHAR_CODE("bool"),      // one byte, 0 or not 0
    typeTrue = FOUR_CHAR_CODE("true"),         // no data
    typeFalse = FOUR_CHAR_CODE("fals"),        // no data
    typeSInt16 = FOUR_CHAR_CODE("shor"),
    typeSInt32 = FOUR_CHAR_CODE("long"),
    typeUInt32 = FOUR_CHAR_CODE("magn"),
    typeSInt64 = FOUR_CHAR_CODE("comp"),
    typeIEEE32BitFloatingPoint = FOUR_CHAR_CODE("sing"),
    typeIEEE64BitFloatingPoint = FOUR_CHAR_CODE("doub"),
    typeFixed = FOUR_CHAR_CODE("fixd"),        // 16.16 fixed point
    typeShortInteger = typeSInt16,
    typeInteger = typeSInt32,
    typeLongInteger = typeSInt32,
    typeMagnitude = typeUInt32,
    typeComp = typeSInt64,
    typeShortFloat = typeIEEE32BitFloatingPoint,
    typeFloat = typeIEEE64BitFloatingPoint,
    typeLongDateTime = FOUR_CHAR_CODE("ldt "),

    // Codes
    typeType = FOUR_CHAR_CODE("type"),
    typeEnumerated = FOUR_CHAR_CODE("enum"),
    typeEnumeration = typeEnumerated,
    typeKeyword = FOUR_CHAR_CODE("keyw"),
    typeProperty = FOUR_CHAR_CODE("prop"),
    typeAbsoluteOrdinal = FOUR_CHAR_CODE("abso"),

    // Text
    typeChar = FOUR_CHAR_CODE("TEXT"),         // Mac OS Roman bytes
    typeText = typeChar,
    typeStyledText = FOUR_CHAR_CODE("STXT"),   // record: 'ktxt' text, 'ksty' style runs
    typeIntlText = FOUR_CHAR_CODE("itxt"),     // script code, language code, text bytes
    typeUnicodeText = FOUR_CHAR_CODE("utxt"),  // UTF-16 in the machine's byte order
    typeUTF8Text = FOUR_CHAR_CODE("utf8"),
    typeStyledUnicodeText = FOUR_CHAR_CODE("sutx"),  // record: 'ktxt' text
    typeEncodedString = FOUR_CHAR_CODE("encs"),      // record: 'ktxt' text
    typeCString = FOUR_CHAR_CODE("cstr"),
    typePString = FOUR_CHAR_CODE("pstr"),
    typeScrapStyles = FOUR_CHAR_CODE("styl"),  // classic style runs of styled text
    cText = FOUR_CHAR_CODE("ctxt"),            // the text class

    // Object specifiers and their parts
    typeObjectSpecifier = FOUR_CHAR_CODE("obj "),
    typeRangeDescriptor = FOUR_CHAR_CODE("rang"),
    typeCompDescriptor = FOUR_CHAR_CODE("cmpd"),
    typeLogicalDescriptor = FOUR_CHAR_CODE("logi"),
    typeObjectBeingExamined = FOUR_CHAR_CODE("exmn"),
    typeCurrentContainer = FOUR_CHAR_CODE("ccnt"),

    // Files and applications (their coercions come from the file-system layer)
    typeAlias = FOUR_CHAR_CODE("alis"),
    typeFSS = FOUR_CHAR_CODE("fss "),
    typeFSRef = FOUR_CHAR_CODE("fsrf"),
    typeFileURL = FOUR_CHAR_CODE("furl"),
    typeFile = FOUR_CHAR_CODE("file"),
    typePOSIXFile = FOUR_CHAR_CODE("psxf"),
    typeApplicationURL = FOUR_CHAR_CODE("aprl"),

    // Addresses of processes
    typeProcessSerialNumber = FOUR_CHAR_CODE("psn "),
    typeApplicationBundleID = FOUR_CHAR_CODE("bund"),
    typeKernelProcessID = FOUR_CHAR_CODE("kpid"),
    typeApplSignature = FOUR_CHAR_CODE("sign"),
    typeTargetID = FOUR_CHAR_CODE("targ"),

    // Geometry and colour
    typeRGBColor = FOUR_CHAR_CODE("cRGB"),     // red, green, blue: 16 bits each
    typeQDRectangle = FOUR_CHAR_CODE("qdrt"),  // top, left, bottom, right: 16 bits each
    typeQDPoint = FOUR_CHAR_CODE("QDpt"),      // vertical, horizontal: 16 bits each

    // Scripts
    typeOSAGenericStorage = FOUR_CHAR_CODE("scpt"),
    typeEventRecord = FOUR_CHAR_CODE("evrc"),
    typeEventHandlerName = FOUR_CHAR_CODE("evnt"),
};

// Keywords of parameters and record fields ----------------------------------------------------

enum : AEKeyword {
    keyDirectObject = FOUR_CHAR_CODE("----"),
    keyErrorNumber = FOUR_CHAR_CODE("errn"),
    keyErrorString = FOUR_CHAR_CODE("errs"),
    keyAEResult = FOUR_CHAR_CODE("----"),
    keyAERequestedType = FOUR_CHAR_CODE("rtyp"),
    keyAEData = FOUR_CHAR_CODE("data"),
    keyAEInsertHere = FOUR_CHAR_CODE("insh"),
    keyAEObjectClass = FOUR_CHAR_CODE("kocl"),
    keyAEPropData = FOUR_CHAR_CODE("prdt"),
    keyAEUserFields = FOUR_CHAR_CODE("usrf"),
    pClass = FOUR_CHAR_CODE("pcls"),
    pName = FOUR_CHAR_CODE("pnam"),

    // Styled text
    keyAEText = FOUR_CHAR_CODE("ktxt"),
    keyAEStyles = FOUR_CHAR_CODE("ksty"),

    // Object specifiers
    keyAEDesiredClass = FOUR_CHAR_CODE("want"),
    keyAEContainer = FOUR_CHAR_CODE("from"),
    keyAEKeyForm = FOUR_CHAR_CODE("form"),
    keyAEKeyData = FOUR_CHAR_CODE("seld"),
    keyAERangeStart = FOUR_CHAR_CODE("star"),
    keyAERangeStop = FOUR_CHAR_CODE("stop"),
    keyAECompOperator = FOUR_CHAR_CODE("relo"),
    keyAEObject1 = FOUR_CHAR_CODE("obj1"),
    keyAEObject2 = FOUR_CHAR_CODE("obj2"),
    keyAELogicalOperator = FOUR_CHAR_CODE("logc"),
    keyAELogicalTerms = FOUR_CHAR_CODE("term"),
};

// Attributes of an Apple event ----------------------------------------------------------------

enum : AEKeyword {
    keyTransactionIDAttr = FOUR_CHAR_CODE("tran"),
    keyReturnIDAttr = FOUR_CHAR_CODE("rtid"),
    keyEventClassAttr = FOUR_CHAR_CODE("evcl"),
    keyEventIDAttr = FOUR_CHAR_CODE("evid"),
    keyAddressAttr = FOUR_CHAR_CODE("addr"),
    keyOptionalKeywordAttr = FOUR_CHAR_CODE("optk"),
    keyTimeoutAttr = FOUR_CHAR_CODE("timo"),
    keyInteractLevelAttr = FOUR_CHAR_CODE("inte"),
    keyEventSourceAttr = FOUR_CHAR_CODE("esrc"),
    keyMissedKeywordAttr = FOUR_CHAR_CODE("miss"),
    keyOriginalAddressAttr = FOUR_CHAR_CODE("from"),
    keyAcceptTimeoutAttr = FOUR_CHAR_CODE("actm"),
    keyReplyRequestedAttr = FOUR_CHAR_CODE("repq"),
    keySubjectAttr = FOUR_CHAR_CODE("subj"),
};

// Where an event the manager delivered came from (its 'esrc' attribute, a 16-bit integer).
enum : SInt16 {
    kAEUnknownSource = 0,
    kAEDirectCall = 1,
    kAESameProcess = 2,
    kAELocalProcess = 3,
};

// Event classes and IDs -----------------------------------------------------------------------

enum : FourCharCode {
    kCoreEventClass = FOUR_CHAR_CODE("aevt"),
    kAEOpenApplication = FOUR_CHAR_CODE("oapp"),
    kAEOpenDocuments = FOUR_CHAR_CODE("odoc"),
    kAEPrintDocuments = FOUR_CHAR_CODE("pdoc"),
    kAEQuitApplication = FOUR_CHAR_CODE("quit"),
    kAEReopenApplication = FOUR_CHAR_CODE("rapp"),
    kAEAnswer = FOUR_CHAR_CODE("ansr"),

    kAECoreSuite = FOUR_CHAR_CODE("core"),
    kAEGetData = FOUR_CHAR_CODE("getd"),
    kAESetData = FOUR_CHAR_CODE("setd"),
    kAECountElements = FOUR_CHAR_CODE("cnte"),
    kAECreateElement = FOUR_CHAR_CODE("crel"),
    kAEDelete = FOUR_CHAR_CODE("delo"),
    kAEDoObjectsExist = FOUR_CHAR_CODE("doex"),

    kASAppleScriptSuite = FOUR_CHAR_CODE("ascr"),
    kGetAETE = FOUR_CHAR_CODE("gdte"),
    kGetSDEF = FOUR_CHAR_CODE("gsdf"),
};

// Object-specifier codes ----------------------------------------------------------------------

enum : DescType {
    // Key forms
    formAbsolutePosition = FOUR_CHAR_CODE("indx"),
    formRelativePosition = FOUR_CHAR_CODE("rele"),
    formTest = FOUR_CHAR_CODE("test"),
    formRange = FOUR_CHAR_CODE("rang"),
    formPropertyID = FOUR_CHAR_CODE("prop"),
    formName = FOUR_CHAR_CODE("name"),
    formUniqueID = FOUR_CHAR_CODE("ID  "),
    formWhose = FOUR_CHAR_CODE("whos"),
    formUserPropertyID = FOUR_CHAR_CODE("usrp"),

    // Classes
    cObject = FOUR_CHAR_CODE("cobj"),
    cProperty = FOUR_CHAR_CODE("prop"),
    cFile = FOUR_CHAR_CODE("file"),
    cApplication = FOUR_CHAR_CODE("capp"),

    // Absolute ordinals and relative positions
    kAEFirst = FOUR_CHAR_CODE("firs"),
    kAELast = FOUR_CHAR_CODE("last"),
    kAEMiddle = FOUR_CHAR_CODE("midd"),
    kAEAny = FOUR_CHAR_CODE("any "),
    kAEAll = FOUR_CHAR_CODE("all "),
    kAENext = FOUR_CHAR_CODE("next"),
    kAEPrevious = FOUR_CHAR_CODE("prev"),

    // Comparison and logical operators
    kAEGreaterThan = FOUR_CHAR_CODE(">   "),
    kAEGreaterThanEquals = FOUR_CHAR_CODE(">=  "),
    kAEEquals = FOUR_CHAR_CODE("=   "),
    kAELessThan = FOUR_CHAR_CODE("<   "),
    kAELessThanEquals = FOUR_CHAR_CODE("<=  "),
    kAEBeginsWith = FOUR_CHAR_CODE("bgwt"),
    kAEEndsWith = FOUR_CHAR_CODE("ends"),
    kAEContains = FOUR_CHAR_CODE("cont"),
    kAEAND = FOUR_CHAR_CODE("AND "),
    kAEOR = FOUR_CHAR_CODE("OR  "),
    kAENOT = FOUR_CHAR_CODE("NOT "),
};

// Values that stand for "make one up" or "none" ------------------------------------------------

constexpr SInt32 kAutoGenerateReturnID = -1;  // AECreateAppleEvent picks a fresh return ID
constexpr SInt32 kAnyTransactionID = 0;       // the event belongs to no transaction

#pragma once
// The scripting-component calls: compile, run, display and store scripts through an open
// instance of a scripting component (component type 'osa '). Each call hands its arguments to
// the implementation behind the instance (OSA/OSAComponent.h) and returns its status.
//
// Script IDs (OSAID) are numbers an instance hands out for compiled scripts, contexts and
// values; they mean something only to that instance, and 0 is no script. Whoever receives a
// new ID disposes of it with OSADispose. Out descriptors are overwritten, never disposed of.
//
// Statuses every call may give besides the component's own: badComponentInstance
// (0x80008001) for an instance that is not open, badComponentSelector (0x80008002) when the
// component does not implement the call or is no scripting component, paramErr for a null
// out pointer. Statuses of scripting components (CarbonCore/MacErrors.h): errOSASystemError
// -1750, errOSAInvalidID -1751, errOSABadStorageType -1752, errOSAScriptError -1753 (the
// details come from OSAScriptError), errOSASourceNotAvailable -1756, errOSAComponentMismatch
// -1761, errOSACantOpenComponent -1762, OSAUndefinedVariable -2753.
//
// Stored scripts. The data of a 'scpt' descriptor made by OSAStore is the component's own
// bytes followed by an 8-byte trailer: the subtype of the component that stored it (4 bytes,
// big-endian) and 0xFADEDEAD. This layer adds the trailer on OSAStore and takes it off on
// OSALoad, so components see only their own bytes; the generic component (subtype 'scpt')
// reads the subtype from it to route the data (OSAGetScriptingComponentFromStored).
//
// The generic component is built in: OpenDefaultComponent('osa ', 'scpt'). Its IDs stand for
// pairs (real component instance, real ID); it opens one instance of each real component it
// needs, compiles and coerces with its default scripting component ('ascr' unless set with
// OSASetDefaultScriptingComponent), and answers OSAScriptError from the instance whose call
// failed last.

#include "AppleEvents/AEDataModel.h"
#include "AppleEvents/AEHandlers.h"
#include "AppleEvents/AESend.h"
#include "CarbonCore/MacErrors.h"
#include "Components/Components.h"
#include "Files/Files.h"

#include <string>
#include <vector>

using OSAID = UInt32;
using OSAError = ComponentResult;
using ScriptingComponentSelector = OSType;

constexpr OSAID kOSANullScript = 0;
constexpr OSType kOSAComponentType = 0x6F736120;                     // 'osa '
constexpr OSType kOSAGenericScriptingComponentSubtype = 0x73637074;  // 'scpt'
constexpr OSType kOSAFileType = 0x6F736173;                          // 'osas'
constexpr UInt32 kOSAStoredScriptTrailer = 0xFADEDEAD;

// Capability bits of a scripting component's flags (ComponentDescription::componentFlags).
enum : UInt32 {
    kOSASupportsCompiling = 0x0002,
    kOSASupportsGetSource = 0x0004,
    kOSASupportsAECoercion = 0x0008,
    kOSASupportsAESending = 0x0010,
    kOSASupportsRecording = 0x0020,
    kOSASupportsConvenience = 0x0040,
    kOSASupportsDialects = 0x0080,
    kOSASupportsEventHandling = 0x0100,
};

// Mode flags. The calls pass them to the component unchanged.
enum : SInt32 {
    kOSAModeNull = 0,
    kOSAModePreventGetSource = 0x00000001,     // store without the source (run-only)
    kOSAModeCompileIntoContext = 0x00000002,   // compile into the given context
    kOSAModeAugmentContext = 0x00000004,       // add to a context rather than replace it
    kOSAModeDisplayForHumans = 0x00000008,     // display text as a person reads it
    kOSAModeNeverInteract = kAENeverInteract,
    kOSAModeCanInteract = kAECanInteract,
    kOSAModeAlwaysInteract = kAEAlwaysInteract,
    kOSAModeDontStoreParent = 0x00010000,
    kOSAModeFullyQualifyDescriptors = 0x00080000,
};

// Selectors of OSAScriptError: the last error of the instance.
enum : OSType {
    kOSAErrorNumber = 0x6572726E,          // 'errn' number ('long')
    kOSAErrorMessage = 0x65727273,         // 'errs' message (text)
    kOSAErrorBriefMessage = 0x65727262,    // 'errb' brief message (text)
    kOSAErrorApp = 0x65726170,             // 'erap' the application that gave the error
    kOSAErrorPartialResult = 0x70746C72,   // 'ptlr' partial result
    kOSAErrorOffendingObject = 0x65726F62, // 'erob' offending object
    kOSAErrorExpectedType = 0x65727274,    // 'errt' expected type ('type')
    kOSAErrorRange = 0x65726E67,           // 'erng' source range: record {'srcs', 'srce'}
    keyOSASourceStart = 0x73726373,        // 'srcs'
    keyOSASourceEnd = 0x73726365,          // 'srce'
    typeOSAErrorRange = 0x65726E67,        // 'erng'
};

// Selectors of OSAGetScriptInfo / OSASetScriptInfo that every scripting component answers.
// Components may answer selectors of their own; the value is pointer-wide so that a
// selector can pass an address.
enum : OSType {
    kOSAScriptIsModified = 0x6D6F6469,        // 'modi'
    kOSAScriptIsTypeCompiledScript = 0x63736372,  // 'cscr' a compiled script
    kOSAScriptIsTypeScriptValue = 0x76616C75,     // 'valu' a value
    kOSAScriptIsTypeScriptContext = 0x636E7478,   // 'cntx' a script context
    kOSAScriptBestType = 0x62657374,          // 'best' the value's best descriptor type
    kOSACanGetSource = 0x67737263,            // 'gsrc' the source can be had back
    kOSAScriptHasOpenHandler = 0x68736F64,    // 'hsod' the script handles opening documents
};

// Procedures the host installs on an instance.
// Called between statements of a running script; a nonzero status stops the script with it.
using OSAActiveProcPtr = OSErr (*)(SRefCon refCon);
using OSAActiveUPP = OSAActiveProcPtr;
// Called for every Apple event the script sends, in place of AESend.
using OSASendProcPtr = OSErr (*)(const AppleEvent* theAppleEvent, AppleEvent* reply,
                                 AESendMode sendMode, AESendPriority sendPriority,
                                 SInt32 timeOutInTicks, AEIdleUPP idleProc,
                                 AEFilterUPP filterProc, SRefCon refCon);
using OSASendUPP = OSASendProcPtr;

// Text with style runs, for the styled source and display texts.
struct OSATextAttributes {
    std::string fontFamily;  // UTF-8
    double pointSize = 12;
    UInt16 face = 0;         // 1 bold, 2 italic, 4 underline
    UInt16 red = 0, green = 0, blue = 0;
    friend bool operator==(const OSATextAttributes&, const OSATextAttributes&) = default;
};
struct OSAAttributedRun {
    UInt32 location = 0;     // UTF-16 units
    UInt32 length = 0;
    OSATextAttributes attributes;
};
struct OSAAttributedString {
    std::u16string text;
    std::vector<OSAAttributedRun> runs;
};

// Compiling and running ------------------------------------------------------------------------
// OSACompile: with *previousAndResultingScriptID 0 a new ID is made; otherwise the compiled
// script replaces that ID's script, or with kOSAModeCompileIntoContext is compiled into it.
OSAError OSACompile(ComponentInstance ci, const AEDesc* sourceData, SInt32 modeFlags,
                    OSAID* previousAndResultingScriptID);
OSAError OSAExecute(ComponentInstance ci, OSAID compiledScriptID, OSAID contextID,
                    SInt32 modeFlags, OSAID* resultingScriptValueID);
OSAError OSAExecuteEvent(ComponentInstance ci, const AppleEvent* theAppleEvent, OSAID contextID,
                         SInt32 modeFlags, OSAID* resultingScriptValueID);
OSAError OSADoEvent(ComponentInstance ci, const AppleEvent* theAppleEvent, OSAID contextID,
                    SInt32 modeFlags, AppleEvent* reply);
OSAError OSAMakeContext(ComponentInstance ci, const AEDesc* contextName, OSAID parentContext,
                        OSAID* resultingContextID);

// Values and source ----------------------------------------------------------------------------
OSAError OSADisplay(ComponentInstance ci, OSAID scriptValueID, DescType desiredType,
                    SInt32 modeFlags, AEDesc* resultingText);
OSAError OSACopyDisplayString(ComponentInstance ci, OSAID scriptValueID, SInt32 modeFlags,
                              OSAAttributedString* result);
OSAError OSAGetSource(ComponentInstance ci, OSAID scriptID, DescType desiredType,
                      AEDesc* resultingSourceData);
OSAError OSACopySourceString(ComponentInstance ci, OSAID scriptID, SInt32 modeFlags,
                             OSAAttributedString* result);
OSAError OSACoerceFromDesc(ComponentInstance ci, const AEDesc* scriptData, SInt32 modeFlags,
                           OSAID* resultingScriptID);
OSAError OSACoerceToDesc(ComponentInstance ci, OSAID scriptID, DescType desiredType,
                         SInt32 modeFlags, AEDesc* result);
// Disposing of kOSANullScript does nothing.
OSAError OSADispose(ComponentInstance ci, OSAID scriptID);
// With *toID 0 a new ID is made; otherwise toID's value is replaced by a copy of fromID's.
OSAError OSACopyID(ComponentInstance ci, OSAID fromID, OSAID* toID);

// Storing ---------------------------------------------------------------------------------------
OSAError OSAStore(ComponentInstance ci, OSAID scriptID, DescType desiredType, SInt32 modeFlags,
                  AEDesc* resultingScriptData);
OSAError OSALoad(ComponentInstance ci, const AEDesc* scriptData, SInt32 modeFlags,
                 OSAID* resultingScriptID);
// Whole files: the data fork holds the stored 'scpt' data (written atomically into an
// existing file); a file whose data fork is no stored script is read from its resource
// 'scpt' 128. *storable tells whether OSAStoreFile can write the script back to that file
// (true for the data-fork form).
OSAError OSAStoreFile(ComponentInstance ci, OSAID scriptID, DescType desiredType,
                      SInt32 modeFlags, const FSRef* file);
OSAError OSALoadFile(ComponentInstance ci, const FSRef* file, Boolean* storable,
                     SInt32 modeFlags, OSAID* resultingScriptID);

// Packages: a new package `name` in the folder `parent` whose Contents/Resources/Scripts/
// main.scpt is the script stored as `storageType` (mode bit 0: run-only). Kinds: 1 an applet
// and 2 a droplet (an application package: Info.plist, PkgInfo, the applet shell as
// Contents/MacOS/applet or droplet, and the launch settings in Contents/Resources/applet.rsrc
// or droplet.rsrc: 'spsh' 0 unless mode has 0x20000000 (show the start-up screen), 'pref' 128
// = 3 with 0x10000000 (stay open), else 2); 3 a script package. The applet shell is taken from
// the platform root's "System/Library/CoreServices/Applet Skeleton/AppletShell".
// bdNamErr for a name holding '/' or NUL, "." or ".."; dupFNErr when the name is taken;
// paramErr for another kind. A failure leaves nothing behind.
enum : SInt32 { kOSAAppletPackage = 1, kOSADropletPackage = 2, kOSAScriptPackage = 3 };
enum : SInt32 { kOSAModeStayOpenApplet = 0x10000000, kOSAModeShowStartupScreen = 0x20000000 };
OSAError OSACreateFile(SInt32 packageKind, ComponentInstance ci, OSAID scriptID, DescType storageType,
                       SInt32 modeFlags, const FSRef* parent, const std::u16string& name, FSRef* newPackage);

// Script information and errors -------------------------------------------------------------------
OSAError OSAGetScriptInfo(ComponentInstance ci, OSAID scriptID, OSType selector, long* result);
OSAError OSASetScriptInfo(ComponentInstance ci, OSAID scriptID, OSType selector, long value);
OSAError OSAScriptError(ComponentInstance ci, OSType selector, DescType desiredType,
                        AEDesc* resultingErrorDescription);

// Properties and handlers of a script or context ----------------------------------------------------
OSAError OSAGetPropertyNames(ComponentInstance ci, SInt32 modeFlags, OSAID contextID,
                             AEDescList* resultingPropertyNames);
OSAError OSAGetProperty(ComponentInstance ci, SInt32 modeFlags, OSAID contextID,
                        const AEDesc* variableName, OSAID* resultingScriptValueID);
OSAError OSASetProperty(ComponentInstance ci, SInt32 modeFlags, OSAID contextID,
                        const AEDesc* variableName, OSAID scriptValueID);
OSAError OSAGetHandlerNames(ComponentInstance ci, SInt32 modeFlags, OSAID contextID,
                            AEDescList* resultingHandlerNames);
OSAError OSAGetHandler(ComponentInstance ci, SInt32 modeFlags, OSAID contextID,
                       const AEDesc* handlerName, OSAID* resultingCompiledScriptID);
OSAError OSASetHandler(ComponentInstance ci, SInt32 modeFlags, OSAID contextID,
                       const AEDesc* handlerName, OSAID compiledScriptID);

// Procedures and the default target ------------------------------------------------------------
OSAError OSASetActiveProc(ComponentInstance ci, OSAActiveUPP activeProc, SRefCon refCon);
OSAError OSAGetActiveProc(ComponentInstance ci, OSAActiveUPP* activeProc, SRefCon* refCon);
OSAError OSASetSendProc(ComponentInstance ci, OSASendUPP sendProc, SRefCon refCon);
OSAError OSAGetSendProc(ComponentInstance ci, OSASendUPP* sendProc, SRefCon* refCon);
// Handles the events a script receives while it waits (the resume-dispatch procedure).
OSAError OSASetResumeDispatchProc(ComponentInstance ci, AEEventHandlerUPP resumeDispatchProc,
                                  SRefCon refCon);
OSAError OSAGetResumeDispatchProc(ComponentInstance ci, AEEventHandlerUPP* resumeDispatchProc,
                                  SRefCon* refCon);
OSAError OSASetDefaultTarget(ComponentInstance ci, const AEAddressDesc* target);

// Terminology, recording, source styles (passed to the component) ----------------------------------
OSAError OSAGetAppTerminology(ComponentInstance ci, SInt32 modeFlags, FSSpec* fileSpec,
                              SInt16 terminologyID, Boolean* didLaunch, AEDesc* terminologyList);
OSAError OSAGetSysTerminology(ComponentInstance ci, SInt32 modeFlags, SInt16 terminologyID,
                              AEDesc* terminologyList);
OSAError OSAStartRecording(ComponentInstance ci, OSAID* compiledScriptToModifyID);
OSAError OSAStopRecording(ComponentInstance ci, OSAID compiledScriptID);
// The source styles of a component: names as a list of text, styles as a handle of 18-byte
// records (run count, line height, ascent, font family, face, filler, size, red, green,
// blue; big-endian 16-bit fields but face and filler) or as attributes.
OSAError ASGetSourceStyleNames(ComponentInstance ci, SInt32 modeFlags,
                               AEDescList* resultingSourceStyleNamesList);
OSAError ASGetSourceStyles(ComponentInstance ci, Handle* resultingSourceStyles);
OSAError ASSetSourceStyles(ComponentInstance ci, Handle sourceStyles);
OSAError ASCopySourceAttributes(ComponentInstance ci, std::vector<OSATextAttributes>* resultingAttributes);
OSAError ASSetSourceAttributes(ComponentInstance ci, const std::vector<OSATextAttributes>& attributes);

// The generic component -------------------------------------------------------------------------------
// A real ID of exactComponent made an ID of the generic instance (and back).
OSAError OSARealToGenericID(ComponentInstance genericScriptingComponent, OSAID* theScriptID,
                            ComponentInstance theExactComponent);
OSAError OSAGenericToRealID(ComponentInstance genericScriptingComponent, OSAID* theScriptID,
                            ComponentInstance* theExactComponent);
// The subtype of the component that stored the data (errOSABadStorageType when the data is
// no stored script).
OSAError OSAGetScriptingComponentFromStored(ComponentInstance genericScriptingComponent,
                                            const AEDesc* scriptData,
                                            ScriptingComponentSelector* scriptingSubType);
OSAError OSASetDefaultScriptingComponent(ComponentInstance genericScriptingComponent,
                                         ScriptingComponentSelector scriptingSubType);
OSAError OSAGetDefaultScriptingComponent(ComponentInstance genericScriptingComponent,
                                         ScriptingComponentSelector* scriptingSubType);

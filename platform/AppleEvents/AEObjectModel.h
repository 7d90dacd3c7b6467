#pragma once
// Resolution of object specifiers for a scriptable process: the process describes its objects
// through object accessors and a few callbacks, and AEResolve turns a specifier that arrived in
// an Apple event into a token, the process's own descriptor for the object it names.
//
// Tokens. A token is any descriptor an accessor makes; its type is the process's choice (a
// private four-character code is usual) and says what kind of object it stands for. The
// application itself is the token 'null' without data, its class typeNull. A specifier that
// names several objects ('every', a range, a whose test) resolves to a list ('list') of tokens,
// in element order; it may be empty. Lists nest when a multiple specifier is applied to a list:
// `paragraphs of every document` is a list of lists. Tokens are disposed of with
// AEDisposeToken, which calls the dispose-token callback on every token (and on every token
// inside a list), or disposes of the descriptor when no callback is installed.
//
// Accessors. An accessor is installed for a pair (desired class, container token type) and
// asked for the objects of the desired class inside a container token. The pair's lookup
// order: the application's table before the system table, and in each the exact pair, then
// (desired class, '****'), ('****', container type), ('****', '****'). No accessor for the
// pair gives errAEAccessorNotFound (-1723).
//
// What the resolver does itself and what reaches an accessor:
// - 'indx' (absolute position): with a count callback installed, the resolver counts the
//   container's elements and hands the accessor a 'long' index within 1...count: negative
//   indexes count from the end (-1 is the last), 'abso' 'firs', 'last', 'midd' (the
//   (count + 1) / 2-th), 'any ' (one at random) become that index and 'all ' asks the accessor
//   for every index in turn. Index 0 or key data that is neither a number nor a known ordinal
//   give errAEIllegalIndex (-1719); an index outside the elements gives errAENoSuchObject
//   (-1728). Without a count callback the accessor gets the key data as it came.
// - 'rang' (range): the key data is a range descriptor whose 'star' and 'stop' are specifiers
//   relative to the range's container (container 'ccnt' or 'null'), plain indexes, or texts
//   that name their element (`documents "a" thru "b"`). An index-form boundary of the range's
//   class (or of 'cobj') gives its position directly; any other boundary is resolved and its
//   position found with the compare callback (kAEEquals). A boundary of another class counts
//   when it is one of the range's elements (a subclass's object, as a script window is one of
//   the windows). The result lists the elements from the lower to the higher position. A
//   boundary of the range's class that is not there gives -1728; range data that is not a
//   range, or a boundary of another class that is none of the elements, gives
//   errAEImpossibleRange (-1720).
// - 'test' (whose): every element is resolved by index and kept when the test holds. A test is
//   a comparison descriptor ('cmpd': operator 'relo', operands 'obj1' and 'obj2') or a logical
//   descriptor ('logi': 'AND ', 'OR  ' or 'NOT ' over the list 'term'). An operand that is a
//   specifier, or the object being examined ('exmn'), is resolved against the element under
//   test; any other operand is passed as the value it is. The compare callback decides each
//   comparison with the first operand's token and the second operand's token or value. An
//   element for which the test names an object that is not there (errAENoSuchObject, as in
//   `whose paragraph 3 contains "x"` for a document of two paragraphs) does not match. Test
//   data of another type gives errAEBadTestKey (-1726); an unknown logical operator
//   errAENoSuchLogical (-1725); 'NOT ' with other than one term, or an empty term list,
//   errAEWrongNumberArgs (-1721).
// - 'rele' (relative position, key data 'enum' 'next' or 'prev'): the container is the base
//   object; when the desired class is the base's class (or 'cobj'), the resolver finds the
//   base's position among its container's elements and resolves the neighbour by index (-1728
//   past either end). Otherwise the accessor gets the form with the base's token as container.
// - every other form ('name', 'ID  ', 'prop', 'usrp', ...) goes to the accessor as it came.
//
// A container token that is a list: an 'indx' or 'rang' specifier of the list's own class (or
// of 'cobj') picks from the list (`first item of (documents whose ...)`); any other specifier
// is applied to each token of the list and gives a list of the results (`name of every
// document`).
//
// The whose test, ranges and relative positions need the count callback, and all but index
// ranges need the compare callback; a missing one gives errAEHandlerNotFound (-1717). A
// descriptor that is not an object specifier, or a specifier with a missing or malformed field,
// gives errAENotAnObjSpec (-1727). Any status an accessor or a callback returns ends the
// resolution and is returned as it is. Nothing a failed resolution made is left behind: every
// token it made has been disposed of and the out token is 'null'.
//
// The tables and callbacks are process-wide and may be changed from any thread; the calls into
// the process's accessors and callbacks happen on the thread that calls AEResolve.

#include "AppleEvents/AEDataModel.h"

// Asks an accessor for the object(s) of desiredClass in the container token (of class
// containerClass: the 'want' of the container's specifier, typeNull for the application) by
// the key form and data. It writes a new token into theToken, or returns an error status
// (errAENoSuchObject when there is no such object, errAEBadKeyForm for a form it doesn't serve).
using OSLAccessorProcPtr = OSErr (*)(DescType desiredClass, const AEDesc* containerToken,
                                     DescType containerClass, DescType keyForm,
                                     const AEDesc* keyData, AEDesc* theToken,
                                     SRefCon accessorRefcon);
// The number of elements of desiredType in the container token.
using OSLCountProcPtr = OSErr (*)(DescType desiredType, DescType containerClass,
                                  const AEDesc* containerToken, long* result);
// Whether the comparison `obj1 <oper> obj2` holds; obj1 is a token, obj2 a token or a value.
using OSLCompareProcPtr = OSErr (*)(DescType oper, const AEDesc* obj1, const AEDesc* obj2,
                                    Boolean* result);
// Releases what a token holds and disposes of its descriptor.
using OSLDisposeTokenProcPtr = OSErr (*)(AEDesc* unneededToken);
// The marking callbacks: accepted for the sake of callers that install them, never called
// (the resolver collects several objects in token lists).
using OSLGetMarkTokenProcPtr = OSErr (*)(const AEDesc* dContainerToken, DescType containerClass,
                                         AEDesc* result);
using OSLMarkProcPtr = OSErr (*)(const AEDesc* dToken, const AEDesc* markToken, long index);
using OSLAdjustMarksProcPtr = OSErr (*)(long newStart, long newStop, const AEDesc* markToken);
// Accepted and kept; the resolver does not report the failing descriptor through it.
using OSLGetErrDescProcPtr = OSErr (*)(AEDesc** appDescPtr);

using OSLAccessorUPP = OSLAccessorProcPtr;
using OSLCountUPP = OSLCountProcPtr;
using OSLCompareUPP = OSLCompareProcPtr;
using OSLDisposeTokenUPP = OSLDisposeTokenProcPtr;
using OSLGetMarkTokenUPP = OSLGetMarkTokenProcPtr;
using OSLMarkUPP = OSLMarkProcPtr;
using OSLAdjustMarksUPP = OSLAdjustMarksProcPtr;
using OSLGetErrDescUPP = OSLGetErrDescProcPtr;

inline OSLAccessorUPP NewOSLAccessorUPP(OSLAccessorProcPtr proc) { return proc; }
inline OSLCountUPP NewOSLCountUPP(OSLCountProcPtr proc) { return proc; }
inline OSLCompareUPP NewOSLCompareUPP(OSLCompareProcPtr proc) { return proc; }
inline OSLDisposeTokenUPP NewOSLDisposeTokenUPP(OSLDisposeTokenProcPtr proc) { return proc; }
inline void DisposeOSLAccessorUPP(OSLAccessorUPP) {}
inline void DisposeOSLCountUPP(OSLCountUPP) {}
inline void DisposeOSLCompareUPP(OSLCompareUPP) {}
inline void DisposeOSLDisposeTokenUPP(OSLDisposeTokenUPP) {}

// Resolution flags. The resolver always evaluates whose tests and ranges itself, so every value
// behaves as kAEIDoMinimum.
enum : short {
    kAEIDoMinimum = 0,
};

// Installs (or replaces) the accessor for the pair. -50 for a null accessor.
OSErr AEInstallObjectAccessor(DescType desiredClass, DescType containerType,
                              OSLAccessorUPP theAccessor, SRefCon accessorRefcon,
                              Boolean isSysHandler);
// Removes the pair's accessor when it is the given one; errAEAccessorNotFound otherwise.
OSErr AERemoveObjectAccessor(DescType desiredClass, DescType containerType,
                             OSLAccessorUPP theAccessor, Boolean isSysHandler);
// The accessor installed for exactly the pair; errAEAccessorNotFound when none. Either out
// pointer may be null.
OSErr AEGetObjectAccessor(DescType desiredClass, DescType containerType,
                          OSLAccessorUPP* accessor, SRefCon* accessorRefcon,
                          Boolean isSysHandler);

// Sets all the callbacks at once; a null one is not installed (a previous one is removed).
OSErr AESetObjectCallbacks(OSLCompareUPP myCompareProc, OSLCountUPP myCountProc,
                           OSLDisposeTokenUPP myDisposeTokenProc,
                           OSLGetMarkTokenUPP myGetMarkTokenProc, OSLMarkUPP myMarkProc,
                           OSLAdjustMarksUPP myAdjustMarksProc,
                           OSLGetErrDescUPP myGetErrDescProcPtr);

// Resolves the specifier ('obj ') to a new token (see above). On failure theToken is 'null'.
OSErr AEResolve(const AEDesc* objectSpecifier, short callbackFlags, AEDesc* theToken);

// Disposes of a token, of every token in a token list, and leaves the descriptor 'null'.
OSErr AEDisposeToken(AEDesc* theToken);

#pragma once
// Internet Config: the user's Internet preferences, among them the helper application of
// each URL scheme.
//
// Preferences live in the per-user property list `$XDG_CONFIG_HOME/traceleaf/InternetConfig.plist`
// (`~/.config` when the variable is unset): a dictionary from each key (the Pascal-string key
// read as Mac OS Roman) to a dictionary {"attributes": integer, "data": data}. Data is kept
// byte for byte as the caller wrote it.
//
// A helper record lives under "Helper•<scheme>" (the bullet is 0xA5 in Mac OS Roman) and is
// an ICAppSpec of 68 bytes: the helper's creator code, big-endian, then its name as a Pascal
// string of at most 63 characters in a 64-byte field.
//
// Access runs in sessions: ICBegin with kICReadWritePerm takes the file's lock (one writer per
// user at a time; another gets icNoMoreWritersErr) and ICEnd writes the changes atomically.
// When a session changed helper records, ICEnd mirrors each onto the desktop's default
// handler of "x-scheme-handler/<scheme>" in the user's `$XDG_CONFIG_HOME/mimeapps.list`, so
// the desktop hands links of the scheme to the same program: a helper whose creator is the
// one ICStart was given is the calling program, whose desktop entry is
// "<main bundle identifier>.desktop"; another helper is looked up by creator among the
// installed applications. When the helper cannot be found, a default naming the entry of the
// helper being replaced is removed, and any other default is left alone.
//
// A file that is no valid preference list is never overwritten: sessions on it fail with
// icPrefDataErr.

#include "CarbonCore/MacTypes.h"

#include <QString>

struct OpaqueICInstance;
using ICInstance = OpaqueICInstance*;

using ICPerm = UInt8;
enum : ICPerm {
    kICNoPerm = 0,
    kICReadOnlyPerm = 1,
    kICReadWritePerm = 2,
};

using ICAttr = UInt32;
enum : ICAttr {
    kICAttrNoChange = 0xFFFFFFFF,  // ICSetPref keeps the preference's attributes
    kICAttrLockedMask = 0x00000001,  // the preference cannot be changed
    kICAttrVolatileMask = 0x00000002,
};

enum : OSStatus {
    icPrefNotFoundErr = -666,    // no preference under the key
    icPermErr = -667,            // no write session, or the preference is locked
    icPrefDataErr = -668,        // the preference file is malformed
    icInternalErr = -669,        // bad instance or argument
    icTruncatedErr = -670,       // the buffer took only part of the data
    icNoMoreWritersErr = -671,   // another writer's session is open
};

#pragma pack(push, 2)
struct ICAppSpec {
    OSType fCreator;  // big-endian in stored records
    Str63 name;
};
#pragma pack(pop)
static_assert(sizeof(ICAppSpec) == 68);

// The key prefix of helper records: "Helper" and the Mac OS Roman bullet.
inline constexpr char kICHelperPrefix[] = "Helper\xA5";

// A new instance for the program with this creator code.
OSStatus ICStart(ICInstance* inst, OSType signature);
// Ends the instance (an open session ends first, its changes written).
OSStatus ICStop(ICInstance inst);

// Opens a session: kICReadOnlyPerm reads, kICReadWritePerm also writes (one writer per user).
OSStatus ICBegin(ICInstance inst, ICPerm perm);
// Closes the session, writing its changes and mirroring changed helpers to the desktop.
OSStatus ICEnd(ICInstance inst);

// Reads a preference: *size holds the buffer's size and becomes the data's size; data larger
// than the buffer fills it and answers icTruncatedErr. `attr` and `buf` may be null. Outside
// a session the file is read afresh.
OSStatus ICGetPref(ICInstance inst, ConstStr255Param key, ICAttr* attr, void* buf, long* size);
// Writes a preference inside a read-write session; kICAttrNoChange keeps the attributes of an
// existing preference (none for a new one).
OSStatus ICSetPref(ICInstance inst, ConstStr255Param key, ICAttr attr, const void* buf, long size);

namespace InternetConfig {

// A helper record for the application: the creator big-endian, then the name in the system
// text encoding, cut at a character boundary to 63 bytes; the rest of the name field is zero.
ICAppSpec MakeAppSpec(OSType creator, const QString& name);
// The creator and the name of a record (the name's length byte is trusted up to 63).
OSType AppSpecCreator(const ICAppSpec& spec);
QString AppSpecName(const ICAppSpec& spec);

// The desktop's default application of a MIME type, in the user's mimeapps.list
// ("[Default Applications]"). Setting writes `entry` (a desktop entry's file name) as the
// default, keeping every other line as it was; an empty entry removes the default, only when
// it names `replaced`.
OSStatus SetDesktopDefault(const QString& mimeType, const QString& entry, const QString& replaced);
// The desktop entry first named as the default of `mimeType`; empty when none is.
QString DesktopDefault(const QString& mimeType);

}  // namespace InternetConfig

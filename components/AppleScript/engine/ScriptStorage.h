#pragma once
// Compiled scripts as bytes: what the scripting component stores in a 'scpt' descriptor and
// a data-fork script file holds.
//
// The bytes keep the compiled tree, the source (unless stored run-only), and the state of the
// top-level script object as the runs so far left it: its properties and their current
// values, the variables of its run handler, its handlers, the script objects it holds and
// every value kind, shared and cyclic structure included.
//
// Layout, every number big-endian:
//   bytes 0-3    magic 'TLas'
//   bytes 4-7    format version (kStorageFormatVersion)
//   bytes 8-11   the storing component's subtype, 'ascr'
//   bytes 12-15  flags: bit 0 run-only (no source kept); bit 1 the handler entries name their
//                programs (a script holds handlers copied in from another script); bit 2 the
//                kept source is the program's printing; bit 3 initial values wait for the
//                script's first run (the object table ends with them); other bits are reserved
//   bytes 16-    the programs and the object table (StorageObjects.h)
//   last 4 bytes the trailer 0xFADEDEAD, by which data-fork scripts are recognised
//
// Loading checks every length, count, index, node kind and nesting depth and answers a status
// on damaged data: errOSACorruptData, errOSADataFormatObsolete for an older format,
// errOSADataFormatTooNew for a newer one, errOSABadStorageType for another component's data.

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacTypes.h"
#include "engine/Interpreter.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace AppleScript {

constexpr FourCharCode kStorageMagic = FOUR_CHAR_CODE("TLas");
constexpr uint32_t kStorageFormatVersion = 1;
constexpr FourCharCode kStorageSubtype = FOUR_CHAR_CODE("ascr");
constexpr uint32_t kStorageTrailer = 0xFADEDEAD;
constexpr uint32_t kStorageRunOnlyFlag = 1;
constexpr uint32_t kStorageForeignHandlersFlag = 2;
// The kept source is the component's own printing of the program, so that a loaded script can
// give it back as it stands rather than print the program again.
constexpr uint32_t kStorageSourcePrintedFlag = 4;
// Initial values wait for the script's first run (see Interpreter::load): set only then, so
// that every other script is stored as before.
constexpr uint32_t kStorageWaitingValuesFlag = 8;
constexpr size_t kStorageHeaderSize = 16;

struct StorageHeader {
    uint32_t version = 0;
    FourCharCode subtype = 0;
    bool runOnly = false;
};

// Reads the fixed header and checks the trailer, so that stored data can be routed to its
// component without loading it. Answers errOSACorruptData when either is missing.
OSStatus ReadStorageHeader(std::span<const uint8_t> data, StorageHeader& header);

// Stores `script`, the top-level script object of a program (as Interpreter::load made it and
// runs have changed it), with its state. Run-only drops the source of every program. Answers
// errOSADataBlockTooLarge for a tree or value nested past what loading accepts, paramErr for
// a null script. `sourcePrinted` marks the kept source as the program's printing.
OSStatus StoreScript(const ScriptPtr& script, bool runOnly, std::vector<uint8_t>& data, bool sourcePrinted = false);

struct LoadedScript {
    std::shared_ptr<const Program> program;
    ScriptPtr script;        // ready for Interpreter::run and Interpreter::call
    bool hasSource = false;  // false for run-only data
    bool sourcePrinted = false;  // the source is the program's printing, as stored
};

// Loads stored data into objects of `interpreter`, which must outlive them (it breaks their
// cycles when it goes). On failure `loaded` is left as it was.
OSStatus LoadScript(std::span<const uint8_t> data, Interpreter& interpreter, LoadedScript& loaded);

// The source of a loaded script; errOSASourceNotAvailable when it was stored run-only.
OSStatus GetScriptSource(const LoadedScript& loaded, std::u16string& source);

}  // namespace AppleScript

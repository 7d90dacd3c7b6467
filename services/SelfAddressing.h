#pragma once
// Telling the program's own process and signature apart from every other Apple-event
// target. None of these takes a lock; any thread may call them.

#include "AppleEvents/AEDataModel.h"
#include "Processes/Processes.h"

// Whether an event with this target address would reach this process: a null address, the
// current process's serial number (or any serial number naming this process), the program's
// signature, or exactly (letter case counting) the main bundle's identifier. Never throws.
bool IsAddressedToSelf(const AEDesc& address);

// The serial number that stands for the calling process ({0, kCurrentProcess}).
const ProcessSerialNumber& GetCurrentPSN();

// The program's own signature, 'daDU' (also the subtype of its debugging component).
OSType GetApplicationSignature();

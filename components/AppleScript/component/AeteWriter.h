#pragma once
// Terms as classic terminology: the 'aete' data OSAGetAppTerminology and OSAGetSysTerminology
// answer, for readers that convert it to a dictionary. One suite per set of terms, holding its
// commands with their parameters, its classes (the properties go with the item class 'cobj',
// since the terms do not say which class owns which property) and one enumeration of its
// constants. Numbers and codes are in the machine's byte order, as a terminology resource is
// held in memory; texts are Pascal strings in Mac OS Roman, records aligned to even offsets.

#include "AppleEvents/AEDataModel.h"
#include "engine/Terminology.h"

#include <vector>

namespace AppleScript {

OSErr MakeAeteDescriptor(const std::vector<TerminologyPtr>& suites, AEDesc* result);

}  // namespace AppleScript

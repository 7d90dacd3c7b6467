#pragma once
// Terms from classic terminology: the data of an 'aete' resource, laid out as AeteWriter.h
// describes (numbers and codes in the machine's byte order, texts as Pascal strings in Mac OS
// Roman, records aligned to even offsets). Every suite's commands with their parameters, its
// classes with their plurals (the property 'c@#!' names a class's plural) and properties, and
// its enumerators become terms; descriptions, elements and comparison operators are skipped.

#include "engine/Terminology.h"

#include <string>
#include <string_view>

namespace AppleScript {

// Null when the data does not hold together: a count, length or record that reaches past its
// end. The data comes with an application, so it is trusted no further than that.
TerminologyPtr ReadAeteTerminology(std::string_view data, const std::u16string& title);

}  // namespace AppleScript

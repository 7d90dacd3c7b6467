#pragma once
// Classic terminology ('aete' and 'aeut' resources) is stored big-endian, as every file made on
// the platform it comes from holds it, and is read in the machine's byte order. The resource
// map turns the numbers of such a resource into the machine's order when it reads a fork, and
// back when it writes one, so every reader of terminology (the dictionary loader, the Scripting
// Additions window, the script component) meets one byte order and none swaps on its own.
//
// The walk follows the terminology's layout: header, suites, events with their parameters,
// classes with their properties and elements, comparison operators and enumerations. Data that
// ends early is turned as far as it holds together; the rest is left for the terminology's
// reader to refuse as damaged.

#include <string>

namespace Files {

void TerminologyToHostOrder(std::string& data);
void TerminologyToStoredOrder(std::string& data);

}  // namespace Files

#pragma once
// Every entry class of the dictionary model.

#include "dictionary/SDEFBrowsers.h"
#include "dictionary/SDEFClassEntry.h"
#include "dictionary/SDEFCommandEntry.h"
#include "dictionary/SDEFDataTypeEntries.h"
#include "dictionary/SDEFDictionary.h"
#include "dictionary/SDEFEntryBase.h"
#include "dictionary/SDEFSuiteEntry.h"
#include "dictionary/SDEFTypedEntries.h"

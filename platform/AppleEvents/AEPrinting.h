#pragma once
// The print form of a descriptor: one line of text that shows its type and value, for the
// event log, the value viewer and error reports. It is meant to be read, not parsed back.
//
//   list                  [1, "two", 'utxt'("three")]
//   record                {'pnam':"Fred", 'pcls':'cusr'}
//   record-shaped value   'obj '{'want':'cwin', 'from':'null'(), 'form':'indx', 'seld':1}
//   Apple event           'core'\'getd'{'----':..., &'addr':'psn '($0000000000000001$)}
//                         parameters first, then the attributes marked with "&"; the class
//                         and ID stand in front, and 'rtid' and 'tran' (bookkeeping that
//                         differs on every run) are left out
//   'TEXT'                "hello"   (the text's own Mac OS Roman bytes)
//   'utxt', 'utf8'        'utxt'("hello")   (converted to Mac OS Roman; a character it
//                         lacks is written \uXXXX)
//                         in all text, \ and " are escaped with \, and CR, LF and tab are
//                         written \r, \n and \t
//   'long'                42
//   'doub'                1.5   (the shortest form that reads back to the same value)
//   other numbers         'shor'(5), 'magn'(5), 'comp'(5), 'sing'(1.5), 'fixd'(1.5)
//   'bool'                true, false
//   'type', 'enum', 'keyw', 'prop', 'abso'   'code'
//   any other data        'type'($0102ABCD$)   (upper-case hexadecimal)
//   no data               'type'()
// Codes whose four bytes are not all printable ASCII (or that hold a quote or a backslash)
// are written as 0x and eight hexadecimal digits instead of 'code'.

#include "AppleEvents/AEDataModel.h"

#include <string>

// A new handle, owned by the caller, with the print form as Mac OS Roman bytes and no
// terminator.
OSStatus AEPrintDescToHandle(const AEDesc* desc, Handle* result);

// The same print form into a string of Mac OS Roman bytes.
OSStatus AEPrintDescToString(const AEDesc* desc, std::string& result);

#pragma once
// The coercions of file descriptors, which the descriptor layer leaves to the file system:
// installed as system coercion handlers (AEInstallCoercionHandler with isSysHandler true),
// so an application's own handlers still come first.
//
//  from                              to                          result
//  --------------------------------- --------------------------- --------------------------------
//  'alis' 'fss ' 'furl' 'file' 'psxf' 'fsrf'                      the item's reference; the item
//                                                                must exist (fnfErr otherwise;
//                                                                an alias is resolved, following
//                                                                its target's moves)
//  'fsrf' 'fss ' 'furl' 'file' 'psxf' 'alis'                      a minimal alias record of the
//                                                                item, which must exist
//  'fsrf' 'alis' 'fss ' 'furl' 'file' 'furl' 'file' 'psxf'        the file URL of the place
//  'psxf'                                                        (a folder's ends in "/"); from
//                                                                a URL type the item need not
//                                                                exist, otherwise it must
//  'fsrf' 'alis' 'fss ' 'furl' 'file' 'utxt' 'TEXT' 'utf8'        the HFS-style path ("Macintosh
//  'psxf'                                                        HD:Users:me:"), a folder's
//                                                                ending in ":"
//  'TEXT' 'utxt' 'utf8' 'STXT' 'itxt' 'furl'                      text that is a file URL, a
//                                                                POSIX path or an absolute
//                                                                HFS-style path, as a file URL;
//                                                                the item need not exist
//  'obj ' naming a file by name      'furl'                      the file URL of its path (text
//  (want 'file' 'alis' 'fss ', no                                as above) or of its file URL;
//  container, form 'name')                                       the item need not exist
//  'aprl'                            'utxt' 'TEXT' 'utf8'        the application's URL string
//  'bund'                            'utxt' 'TEXT' 'utf8'        the bundle identifier
//
// Data that is not of its type's form gives errAECoercionFail; the File Manager's and Alias
// Manager's statuses (fnfErr for an item that is gone) pass through. The data of each type is
// described in FileDescValues.h. 'fss ' is read but never made: its names hold at most 63
// Mac OS Roman characters and its folder IDs mean something only inside the process that
// made them. Only exact pairs are installed, never wildcards: the answer of an installed
// handler is final, and a wildcard would take the built-in list coercions of these types
// away.

#include "CarbonCore/MacTypes.h"

namespace Files {

// Installs the handlers above. Every program that uses descriptors of files calls it at
// start-up (the toolbox library does so when it loads); calling it again, from any thread,
// does nothing more. Answers the status of the installation.
OSErr InstallFileCoercionHandlers();

}  // namespace Files

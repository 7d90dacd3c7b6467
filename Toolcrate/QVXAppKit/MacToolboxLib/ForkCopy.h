#pragma once
// Copying one fork of a file into a file of another folder. The destination file is made
// when missing; its other fork is left as it is. The destination fork ends exactly as long as
// the source fork. Failures are thrown as `long` carrying the File Manager's status.

#include "MacToolboxLib/CFileSpec.h"

void CopyFork(const CFileSpec& source, const CFileSpec& destinationFolder, const HFSUniStr255& destinationName,
              const HFSUniStr255& forkName);
void CopyDataFork(const CFileSpec& source, const CFileSpec& destinationFolder, const HFSUniStr255& destinationName);
void CopyResourceFork(const CFileSpec& source, const CFileSpec& destinationFolder,
                      const HFSUniStr255& destinationName);

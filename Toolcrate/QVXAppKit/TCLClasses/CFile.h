#pragma once
// CFile: the base of the file objects. It knows which file it means and answers questions
// about it; CDataFile adds an open data fork and CResFile an open resource map.
//
// A file object is specified first (by reference, by folder and name, by path, by
// descriptor, in a known folder, as a temporary file, or from another file object) and then
// opened, used and closed. Specifying never opens anything, and a file named by folder and
// name need not exist until it is created.
//
// The virtual operations below form one fixed list shared by the whole class tree (the
// script-file classes derive from CResFile and add theirs after it), and they call one
// another through it: a derived class that replaces one changes the others that rely on it.
// Keep their order.
//
// Every failing platform status is thrown as `long`.

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/TCLString.h"

#include "Files/Aliases.h"
#include "Files/FinderInfo.h"
#include "Files/Files.h"

#include <QString>
#include <string>

class CFile {
public:
    CFile();
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // --- Specifying: each replaces the previous specification and forgets its resolution --

    // The other object's specification, as a file URL when `asURL` is true.
    virtual void Specify(const CFile* other, bool asURL);
    // An existing item. Interaction is always allowed afterwards, whatever the flag says.
    virtual void Specify(const CFileSpec& item, bool allowInteraction);
    // The existing item at a POSIX path (UTF-8); the File Manager's status when there is none.
    virtual void Specify(const std::string& posixPath, bool allowInteraction);
    // The item `name` in `folder`; it need not exist.
    virtual void Specify(const CFileSpec& folder, const QString& name, bool allowInteraction);
    virtual void Specify(const CFileSpec& folder, const HFSUniStr255& name, bool allowInteraction);
    virtual void Specify(const CFileSpec& folder, const TCLString& name, bool allowInteraction);
    // A copy of a descriptor that names a file; an empty descriptor empties the specification.
    // Interaction is always allowed afterwards.
    virtual void Specify(const CAEDescReader& desc, bool allowInteraction);
    // The item `name` in the platform's folder of `folderType` on `vRefNum` (created when
    // missing).
    virtual void SpecifyInKnownFolder(short vRefNum, unsigned long folderType, const TCLString& name,
                                      bool allowInteraction);
    virtual void SpecifyInKnownFolder(short vRefNum, unsigned long folderType,
                                      const HFSUniStr255& name, bool allowInteraction);
    virtual void SpecifyInKnownFolder(short vRefNum, unsigned long folderType, const QString& name,
                                      bool allowInteraction);
    // The item `name` in the temporary folder; an empty UTF-16 name is replaced by
    // "QVX TempFile " and the tick count.
    virtual void SpecifyTempFile(short vRefNum, const TCLString& name);
    virtual void SpecifyTempFile(short vRefNum, const HFSUniStr255& name);
    virtual void SpecifyTempFile(short vRefNum, const QString& name);

    // Follows an alias file to its target (once per specification); -50 when the item turns
    // out to be a folder.
    virtual void ResolveFileAlias();
    virtual void ResolveFileAlias(bool allowInteraction);

    // --- Opening: a plain CFile has no fork -------------------------------------------------

    virtual void Open(signed char permission);
    virtual void Close();
    virtual bool IsOpen() const;

    // --- Querying (none of these opens the file) --------------------------------------------

    virtual bool IsLocked() const;
    virtual bool IsStationaryPad() const;
    // Whether the item exists; never throws.
    virtual bool ExistsOnDisk() const;
    virtual bool IsFileInTrash() const;
    // The item's name (from the folder-and-name form, so it works before the item exists).
    // Immutable and mutable platform strings are both QString here, so they share one form.
    virtual void GetName(TCLString& name) const;
    virtual void GetName(QString& name) const;
    virtual void GetName(HFSUniStr255& name) const;
    virtual void GetMacFileInfo(FInfo& info) const;
    virtual void SetMacFileInfo(FInfo& info) const;
    // The existing item; throws when it does not exist.
    virtual CFileSpec GetFileSpec() const;
    virtual OSType GetFileType() const;
    virtual OSType GetCreator() const;
    virtual short GetVolumeNumber() const;
    // A new alias record of the item; the caller owns the handle.
    virtual AliasHandle GetAlias() const;
    virtual void GetFileSpec(FSRef& item) const;
    virtual void GetFileSpec(FSRef* item) const;
    // The folder that holds (or will hold) the item, and the item's name.
    virtual void GetFileSpec(FSRef& folder, HFSUniStr255& name) const;
    virtual void GetFileSpec(FSRef* folder, HFSUniStr255* name) const;
    // A copy of the specification, coerced to a file URL when `asURL` is true.
    virtual void GetFileSpec(CAEDesc& desc, bool asURL) const;
    virtual CFileSpec GetParent() const;
    // 4 when the item may not be written (EACCES), else 0.
    virtual short GetAccessRights() const;
    virtual unsigned short GetPermissions() const;
    virtual void SetPermissions(unsigned short mode);
    // Whole seconds since 1 January 1904 UTC.
    virtual SInt64 GetModificationDate() const;
    virtual SInt64 GetCreationDate() const;

    // --- Changing the item ------------------------------------------------------------------

    // Creates the file named by folder and name (dupFNErr when it exists). Creator first.
    virtual void CreateNew(unsigned long creator, unsigned long type);
    // Deletes the item; a folder goes with everything in it.
    virtual void ThrowOut();
    // Renames the item to the Pascal-string name; the specification follows it.
    virtual void ChangeName(unsigned char* name);
    virtual void MakeInvisible();
    virtual void MakeVisible();

protected:
    // The existing item and the folder-and-name form, for this class's own use: the public
    // forms are slots a subclass may replace, and the operations here rely only on the calls
    // between slots that the class documents.
    FSRef ItemRef() const;
    void FolderAndName(FSRef& folder, HFSUniStr255& name) const;

    CAEDesc mFileDesc;
    bool mResolved = false;
    bool mAllowInteraction = false;
};

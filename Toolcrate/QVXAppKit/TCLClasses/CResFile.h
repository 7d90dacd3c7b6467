#pragma once
// CResFile: a file object with an open resource map: the one in the file's resource fork,
// else one stored in its data fork (read-only), else the resource map of the bundle the item
// is. Resources are stored, retrieved and deleted in this map alone, never in the other
// files of the Resource Manager's chain.
//
// Every resource operation makes this map current for its own duration and puts the
// previously current file back afterwards, also when it throws; operations that turn
// resource loading off turn it on again on every path.
//
// Resource names are Pascal strings (a name out argument points to a buffer of 256 bytes);
// resource types are four-character codes. Failures are thrown as `long`.

#include "TCLClasses/CFile.h"

#include "Files/Resources.h"

#include <memory>

namespace Foundation {
class Bundle;
}

class CResFile : public CFile {
public:
    CResFile();
    // Closes the map.
    ~CResFile() override;

    // Closes, follows an alias file when it can (failures ignored), then opens the resource
    // fork with `permission`; else the map in the data fork, read-only whatever was asked;
    // else the bundle's map. fnfErr when there is no map at all.
    void Open(signed char permission) override;
    // Writes and closes the map; never throws.
    void Close() override;
    bool IsOpen() const override;
    // Creates the file when it does not exist (creator first), then an empty resource map in
    // its resource fork.
    void CreateNew(unsigned long creator, unsigned long type) override;

    // --- Operations of the resource map, after those of CFile --------------------------------

    virtual void MakeCurrent();
    // Whether the open map belongs to a bundle rather than to the file itself.
    virtual bool IsBundleResourceFile() const;
    // Whether the file has resources: an open map, a resource fork with bytes, or (when the
    // catalog cannot find the item) a bundle with a map.
    virtual bool HasResFork();
    // As CreateNew, with the empty map in the data fork.
    virtual void CreateNewDataFork(unsigned long creator, unsigned long type);
    // Writes the map's changes to disk.
    virtual void Update();
    // Copies the bytes into a new handle and stores that (see StoreResource).
    virtual void StoreData(unsigned long type, short id, const char* bytes, long size,
                           const unsigned char* name, long attributes);
    // Adds the handle as resource `type` `id`, replacing any resource of that type and ID
    // (protected or not). Nonzero attributes are set with the changed bit. The handle stays
    // the caller's. A null name is the empty name.
    virtual void StoreResource(unsigned long type, short id, Handle data, const unsigned char* name,
                               long attributes);
    virtual short GetUniqueResourceID(unsigned long type);
    // Removes the resource and updates the map; a missing resource is no error.
    virtual void DeleteResource(unsigned long type, short id);
    virtual bool ResourceExists(unsigned long type, short id);
    virtual bool ResourceExists(unsigned long type, const unsigned char* name);
    // Copies the resource's bytes into the caller's buffer: at most `size` bytes and never
    // more than the resource holds. The ID (or name) and attributes go through the pointers
    // that are not null. resNotFound when there is no such resource.
    virtual void RetrieveData(unsigned long type, const unsigned char* name, char* buffer, long size,
                              short* id, long* attributes);
    virtual void RetrieveData(unsigned long type, short id, char* buffer, long size,
                              unsigned char* name, long* attributes);
    // The loaded resource detached from the map (the caller owns the handle); null when there
    // is none.
    virtual Handle RetrieveResource(unsigned long type, short id, unsigned char* name,
                                    short* attributes);
    virtual Handle RetrieveResource(unsigned long type, const unsigned char* name, short* id,
                                    short* attributes);
    // The resource's handle without its data, still owned by the map; null when there is none.
    virtual Handle RetrieveEmptyResource(unsigned long type, short id);
    virtual Handle RetrieveEmptyResource(unsigned long type, const unsigned char* name);

protected:
    ResFileRefNum mRefNum = 0;
    std::shared_ptr<Foundation::Bundle> mBundle;

private:
    class ResourceScope;
    void CreateMapInFork(unsigned long creator, unsigned long type, bool inDataFork);
    bool BundleHasResourceMap() const;
};

// Closes a resource file object on every path out of a scope.
struct CResFileCloser {
    CResFile& file;
    ~CResFileCloser() { file.Close(); }
};

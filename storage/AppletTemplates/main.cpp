// Writes the applet templates into the program's resource file (a resource map in the data
// fork of Traceleaf.rsrc): the maps 'xMAP' 128-131 (classic applet, classic droplet, Carbon
// applet, Carbon droplet) and the template resources they name, all stored as 'xTPL'; and the
// badge a saved debuggable script carries: the badge record template 'xBDG' 5000 and its picture
// as 'icns' 5000 (one 64-pixel PNG element).
//
//   MakeAppletTemplates <applet shell executable> <badge picture PNG> <resource file>
//
// Map layout (big-endian): source type (4), entry count (2), then per entry the source ID (2),
// the target type (4) and the target ID (2); the target type '%%%%' marks the block that
// becomes the applet's data fork, here the applet shell.
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacMemory.h"
#include "Files/Files.h"
#include "Files/Resources.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr ResType kTemplateType = FOUR_CHAR_CODE("xTPL");

struct Entry {
    ResID source;
    ResType target;
    ResID targetID;
};

enum : ResID { kPropertyList = 1, kCode0 = 2, kCode1 = 3, kShell = 4 };

// A Carbon applet's property list: what the shell shows itself as.
const char kPropertyListText[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n<dict>\n"
    "\t<key>CFBundleInfoDictionaryVersion</key>\n\t<string>6.0</string>\n"
    "\t<key>CFBundlePackageType</key>\n\t<string>APPL</string>\n"
    "\t<key>CFBundleSignature</key>\n\t<string>aplt</string>\n"
    "</dict>\n</plist>\n";

void Put(ResType type, ResID id, const std::string& bytes)
{
    Handle handle = NewHandle(Size(bytes.size()));
    if (!handle)
        throw std::string("out of memory");
    std::copy(bytes.begin(), bytes.end(), *handle);
    AddResource(handle, type, id, nullptr);
    if (ResError() != noErr)
        throw std::string("cannot add a resource: ") + std::to_string(ResError());
}

void Append16(std::string& bytes, int value)
{
    bytes.push_back(char((value >> 8) & 0xFF));
    bytes.push_back(char(value & 0xFF));
}

void Append32(std::string& bytes, UInt32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(char((value >> shift) & 0xFF));
}

// The badge record a badged file holds, as a template: version 0, the custom badge resource ID
// (filled in when the badge is stored in a file) and six four-character codes left zero, so
// that the badge is the file's own picture.
std::string BadgeRecordTemplate()
{
    std::string bytes;
    Append16(bytes, 0);
    Append16(bytes, 0);
    for (int code = 0; code < 6; ++code)
        Append32(bytes, 0);
    return bytes;
}

// An icon family holding one 64-pixel PNG picture.
std::string IconFamily(const std::string& png)
{
    std::string bytes;
    Append32(bytes, FOUR_CHAR_CODE("icns"));
    Append32(bytes, UInt32(8 + 8 + png.size()));
    Append32(bytes, FOUR_CHAR_CODE("icp6"));
    Append32(bytes, UInt32(8 + png.size()));
    return bytes + png;
}

std::string ReadWhole(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        throw std::string("cannot read ") + path;
    return bytes;
}

std::string Map(const std::vector<Entry>& entries)
{
    std::string bytes;
    Append32(bytes, kTemplateType);
    Append16(bytes, int(entries.size()));
    for (const Entry& entry : entries) {
        Append16(bytes, entry.source);
        Append32(bytes, entry.target);
        Append16(bytes, entry.targetID);
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: MakeAppletTemplates <applet shell> <badge picture PNG> <resource file>\n");
        return 2;
    }
    std::string shell;
    std::string badgePicture;
    try {
        shell = ReadWhole(argv[1]);
        badgePicture = ReadWhole(argv[2]);
    } catch (const std::string& problem) {
        std::fprintf(stderr, "MakeAppletTemplates: %s\n", problem.c_str());
        return 1;
    }
    const std::string output = argv[3];
    std::remove(output.c_str());
    std::ofstream(output, std::ios::binary).close();
    FSRef ref;
    ResFileRefNum file = kResFileNotOpened;
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(output.c_str()), &ref, nullptr) != noErr ||
        FSCreateResourceFork(&ref, 0, nullptr, 0) != noErr ||
        FSOpenResourceFile(&ref, 0, nullptr, fsRdWrPerm, &file) != noErr) {
        std::fprintf(stderr, "MakeAppletTemplates: cannot make %s\n", output.c_str());
        return 1;
    }
    try {
        // The code resources mark the file as an applet for the classifier; the shell itself
        // is the data fork.
        Put(kTemplateType, kPropertyList, kPropertyListText);
        Put(kTemplateType, kCode0, std::string("\0\0\0\0", 4));
        Put(kTemplateType, kCode1, std::string("\0\0\0\0", 4));
        Put(kTemplateType, kShell, shell);
        const std::vector<Entry> classic = {{kCode0, FOUR_CHAR_CODE("CODE"), 0},
                                            {kCode1, FOUR_CHAR_CODE("CODE"), 1},
                                            {kShell, FOUR_CHAR_CODE("%%%%"), 0}};
        std::vector<Entry> carbon = classic;
        carbon.insert(carbon.begin(), Entry{kPropertyList, FOUR_CHAR_CODE("plst"), 0});
        // Applets and droplets share the shell: it tells them apart by the script's handlers.
        Put(FOUR_CHAR_CODE("xMAP"), 128, Map(classic));
        Put(FOUR_CHAR_CODE("xMAP"), 129, Map(classic));
        Put(FOUR_CHAR_CODE("xMAP"), 130, Map(carbon));
        Put(FOUR_CHAR_CODE("xMAP"), 131, Map(carbon));
        Put(FOUR_CHAR_CODE("xBDG"), 5000, BadgeRecordTemplate());
        Put(FOUR_CHAR_CODE("icns"), 5000, IconFamily(badgePicture));
    } catch (const std::string& problem) {
        CloseResFile(file);
        std::fprintf(stderr, "MakeAppletTemplates: %s\n", problem.c_str());
        return 1;
    }
    CloseResFile(file);
    if (ResError() != noErr) {
        std::fprintf(stderr, "MakeAppletTemplates: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}

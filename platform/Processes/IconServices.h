#pragma once
// Icon Services: icon references for files, for document kinds (creator and type) and for a
// few system icons, and images drawn from them. An icon reference stands for one icon (a
// theme icon name, an application's icon file, or the question mark); asking twice for the
// same icon gives the same reference, and references live as long as the process, so
// acquiring and releasing them only keeps count.
//
// Images come from the application's own icon file, from the image files of the installed
// icon themes, then from Qt's theme and file icon provider (these make pixmaps, so they are
// used only on the thread of a QGuiApplication), and otherwise show the question mark this
// system draws itself.

#include "CarbonCore/MacTypes.h"
#include "Files/Files.h"

#include <QImage>

struct OpaqueIconRef;
using IconRef = OpaqueIconRef*;
using IconServicesUsageFlags = UInt32;
constexpr IconServicesUsageFlags kIconServicesNormalUsageFlag = 0;

// System icons (creator kSystemIconsCreator).
enum : OSType {
    kSystemIconsCreator = 0x6D616373,      // 'macs'
    kQuestionMarkIcon = 0x71756573,        // 'ques'
    kGenericFolderIcon = 0x666C6472,       // 'fldr'
    kGenericDocumentIcon = 0x646F6375,     // 'docu'
    kGenericApplicationIcon = 0x4150504C,  // 'APPL'
};

// The icon of the item. The name and catalog information may be given to save lookups and
// are otherwise read here; outLabel (may be null) gets 0. fnfErr when the item is missing.
OSErr GetIconRefFromFileInfo(const FSRef* inRef, UniCharCount inFileNameLength, const UniChar* inFileName,
                             FSCatalogInfoBitmap inWhichInfo, const FSCatalogInfo* inCatalogInfo,
                             IconServicesUsageFlags inUsageFlags, IconRef* outIconRef, SInt16* outLabel);
// The icon of a document kind, or of a system icon with kSystemIconsCreator: the
// application's own icon for an application ('APPL') with a known creator, else the icon of
// the kind the type stands for.
OSErr GetIconRef(SInt16 vRefNum, OSType creator, OSType iconType, IconRef* theIconRef);

OSErr AcquireIconRef(IconRef theIconRef);
OSErr ReleaseIconRef(IconRef theIconRef);

// The icon drawn into a new transparent width × height image (ARGB, premultiplied); a null
// image for a null reference or a side below 1 or above 1024. Theme icons come from the image
// files of the installed icon themes on any thread. isFinal (may be null) is set false when
// the image is a stand-in only because this thread cannot draw what the GUI thread could
// (an icon of Qt's own theme or file icon provider): the GUI thread may draw it better.
QImage IconRefToImage(IconRef theIconRef, int width, int height, bool* isFinal = nullptr);

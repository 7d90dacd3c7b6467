#include "MacToolboxLib/FontMapping.h"

#include "CarbonCore/FontFamilies.h"
#include "Foundation/SystemLog.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <array>

namespace {

constexpr SInt16 kSystemFontFamily = 0;
constexpr SInt16 kStyleBold = 0x01;
constexpr SInt16 kStyleItalic = 0x02;

struct ClassicFont {
    SInt16 family;
    const char* name;
    QFont::StyleHint hint;  // what to fall back to where the classic face is not installed
};

// The families stored documents and settings use in practice.
constexpr std::array kClassicFonts{
    ClassicFont{1, "Geneva", QFont::SansSerif},  // the application font
    ClassicFont{2, "New York", QFont::Serif},
    ClassicFont{3, "Geneva", QFont::SansSerif},
    ClassicFont{4, "Monaco", QFont::TypeWriter},
    ClassicFont{16, "Palatino", QFont::Serif},
    ClassicFont{20, "Times", QFont::Serif},
    ClassicFont{21, "Helvetica", QFont::SansSerif},
    ClassicFont{22, "Courier", QFont::TypeWriter},
    ClassicFont{23, "Symbol", QFont::AnyStyle},
};

const ClassicFont* FindClassicFont(SInt16 family)
{
    for (const ClassicFont& font : kClassicFonts) {
        if (font.family == family)
            return &font;
    }
    return nullptr;
}

QFont SystemFont(int size)
{
    // The font database needs the GUI; a tool without one gets Qt's default font.
    QFont font = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        ? QFontDatabase::systemFont(QFontDatabase::GeneralFont)
        : QFont();
    if (size > 0)
        font.setPointSize(size);
    return font;
}

}  // namespace

QFont QDFontToNSFont(SInt16 family, SInt16 style, int size)
{
    if (family == kSystemFontFamily)
        return SystemFont(size);
    const ClassicFont* classic = FindClassicFont(family);
    Str255 familyName;
    if (!classic && FMGetFontFamilyName(family, familyName) == noErr) {
        // A family the Font Manager numbers beyond the classic ones.
        QFont font(QString::fromLatin1(reinterpret_cast<const char*>(familyName + 1), familyName[0]));
        if (size > 0)
            font.setPointSize(size);
        font.setBold(style & kStyleBold);
        font.setItalic(style & kStyleItalic);
        return font;
    }
    if (!classic) {
        Foundation::SystemLog(
            "QDFontToNSFont: cannot map QD font family %d to NSFont, using system font",
            int(family));
        return SystemFont(size);
    }
    QFont font(QString::fromLatin1(classic->name));
    font.setStyleHint(classic->hint);
    if (size > 0)
        font.setPointSize(size);
    font.setBold(style & kStyleBold);
    font.setItalic(style & kStyleItalic);
    return font;
}

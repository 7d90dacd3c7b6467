// A script package's settings, the property list "Contents/Traceleaf.plist", from any bytes:
// values of the wrong type are skipped key by key, and whatever the package reader takes in
// must be written by its writer so that it reads back the same, or be refused with a status
// (a save never loses a setting silently).

#include "storage/CSEScriptBundle.h"

#include "Foundation/PropertyList.h"

#include <QByteArray>
#include <QVariant>

#include <cstdint>
#include <cstdlib>

namespace {

// A document that only holds settings.
class SettingsDocument : public ScriptFileDocument {
public:
    QString sourceString() const override { return QString(); }
    void setSourceString(const QString&) override {}
    void setScript(const AEDesc&) override {}
    void storeScript(CAEDesc&, bool) override { throw long(-1); }
    void storePlaceholder(CAEDesc&, bool) override { throw long(-1); }
    bool hasOpenHandler() override { return false; }
    void storeRunOnly(const AEDesc&, CAEDesc&) override { throw long(-1); }
};

class SettingsPackage : public CSEScriptBundle {
public:
    explicit SettingsPackage(ScriptFileDocument* document) : CSEScriptBundle(document)
    {
        SetSaveLibraries(true);
        SetSaveExpressions(true);
    }
    using CSEScriptBundle::ApplySettingsList;
    using CSEScriptBundle::SettingsList;
};

// What the package's settings carry.
bool SameSettings(const ScriptFileSettings& a, const ScriptFileSettings& b)
{
    return a.windowState == b.windowState && a.breakpointsEnabled == b.breakpointsEnabled
           && a.breakOnExceptions == b.breakOnExceptions && a.expressions == b.expressions
           && a.libraries.value_or(QList<LibraryReference>()) == b.libraries.value_or(QList<LibraryReference>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QVariant list;
    if (Foundation::ReadPropertyList(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), list) != noErr
        || list.typeId() != QMetaType::QVariantMap)
        return 0;
    SettingsDocument read;
    SettingsPackage(&read).ApplySettingsList(list.toMap());

    // A value the writer refuses (text holding NUL) fails the save with its status: no loss.
    QByteArray written;
    if (Foundation::WritePropertyList(SettingsPackage(&read).SettingsList(), Foundation::PropertyListFormat::XML,
                                      written)
        != noErr)
        return 0;
    QVariant again;
    if (Foundation::ReadPropertyList(written, again) != noErr || again.typeId() != QMetaType::QVariantMap)
        std::abort();
    SettingsDocument reread;
    SettingsPackage(&reread).ApplySettingsList(again.toMap());
    if (!SameSettings(read.settings, reread.settings))
        std::abort();
    return 0;
}

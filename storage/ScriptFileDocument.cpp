#include "storage/ScriptFileDocument.h"

#include "MacToolboxLib/FailOSErr.h"
#include "CarbonCore/MacErrors.h"
#include "OSA/OSA.h"

namespace {

// The debugging settings a placeholder takes over from the script, in this order.
constexpr OSType kDebugInfoSelectors[] = {
    FOUR_CHAR_CODE("dbgE"), FOUR_CHAR_CODE("dbg0"), FOUR_CHAR_CODE("dbg1"), FOUR_CHAR_CODE("dbg8"),
    FOUR_CHAR_CODE("dbg2"), FOUR_CHAR_CODE("dbg3"), FOUR_CHAR_CODE("dbg7"),
};

}  // namespace

ComponentScriptDocument::ComponentScriptDocument(ComponentInstance component)
    : mComponent(component), mScript(component)
{
}

void ComponentScriptDocument::compile()
{
    if (mScript.GetOSAID() != kOSANullScript)
        return;
    CAEDesc text;
    text.SetString(mSource);
    COSAID compiled(mComponent);
    compiled.Compile(&text, kOSAModeNull);
    mScript.Aquire(compiled);
    // The compiled script's source is the component's text of it, not the text given.
    mSource.clear();
    uncompiled = false;
}

QString ComponentScriptDocument::sourceString() const
{
    // A loaded script keeps the source read from it when it was loaded: asking the
    // component again would decompile the same script a second time.
    if (mScript.GetOSAID() == kOSANullScript || !mSource.isEmpty())
        return mSource;
    QString source;
    mScript.GetSource(source);
    return source;
}

void ComponentScriptDocument::setSourceString(const QString& source)
{
    mScript.Free();
    mSource = source;
    uncompiled = true;
}

void ComponentScriptDocument::setScript(const AEDesc& stored)
{
    COSAID loaded(mComponent);
    loaded.Load(&stored, kOSAModeNull);
    QString source;
    loaded.GetSource(source);  // a script without its source cannot be edited: -1756
    mScript.Aquire(loaded);
    mSource = source;
    uncompiled = false;
}

void ComponentScriptDocument::storeScript(CAEDesc& stored, bool runOnly)
{
    compile();
    mScript.Store(stored, !runOnly);
}

void ComponentScriptDocument::storePlaceholder(CAEDesc& stored, bool runOnly)
{
    COSAID placeholder(mComponent);
    CAEDesc blank;
    blank.SetString(QStringLiteral(" "));
    placeholder.Compile(&blank, kOSAModeCompileIntoContext);
    if (mScript.GetOSAID() != kOSANullScript) {
        for (const OSType selector : kDebugInfoSelectors) {
            long value = 0;
            const OSAError status = OSAGetScriptInfo(mComponent, mScript.GetOSAID(), selector, &value);
            if (status == errOSABadSelector)
                continue;  // a component without debugging settings
            FailOSErr(status);
            FailOSErr(OSASetScriptInfo(mComponent, placeholder.GetOSAID(), selector, value));
        }
    }
    placeholder.Store(stored, !runOnly);
}

bool ComponentScriptDocument::hasOpenHandler()
{
    try {
        compile();
        return mScript.HasOpenHandler();
    } catch (long) {
        return false;
    }
}

void ComponentScriptDocument::storeRunOnly(const AEDesc& stored, CAEDesc& runOnly)
{
    COSAID script(mComponent);
    script.Load(&stored, kOSAModeNull);
    script.Store(runOnly, false);
}

#include "storage/ScriptToRun.h"

#include "storage/ScriptFileIO.h"

#include "CarbonCore/MacErrors.h"

namespace {

// A document that keeps what the file classes read as it stands: the stored script is not
// loaded (the tool loads it into its own component), so that no question about a run-only or
// damaged script is ever shown; the tool's load reports those.
class ReadOnlyScriptDocument : public ScriptFileDocument {
public:
    ScriptToRun script;

    QString sourceString() const override { return script.source; }
    void setSourceString(const QString& source) override
    {
        script.source = source;
        script.stored.clear();
    }
    void setScript(const AEDesc& stored) override
    {
        script.stored = QByteArray(qsizetype(AEGetDescDataSize(&stored)), Qt::Uninitialized);
        if (const OSErr status = AEGetDescData(&stored, script.stored.data(), Size(script.stored.size())))
            throw long(status);
        script.source.clear();
    }
    // Reading never stores: the file classes store only when they write.
    void storeScript(CAEDesc&, bool) override { throw long(paramErr); }
    void storePlaceholder(CAEDesc&, bool) override { throw long(paramErr); }
    bool hasOpenHandler() override { return false; }
    void storeRunOnly(const AEDesc&, CAEDesc&) override { throw long(paramErr); }
};

}  // namespace

ScriptToRun ReadScriptToRun(const CFileSpec& file)
{
    ReadOnlyScriptDocument document;
    ScriptFileKind fileKind = kNotAScript;
    ReadScriptFile(file, document, false, &fileKind);
    document.script.kind = fileKind;
    return std::move(document.script);
}

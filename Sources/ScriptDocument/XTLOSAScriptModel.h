#pragma once
// XTLOSAScriptModel: the script model of one script document. Compiling goes through the
// document, the component instance is the document engine's, and above all it displays the
// compiled script's source as the scripting component formats it: each run in the
// component's source style, marked with that style's index (0 to 7) as its Scintilla style.
//
// The component's attribute form of the source styles carries no key of ours, so to learn
// the style of each run the model has the document's instance format one request with
// copies of the 8 styles made distinguishable (style i gets the point size
// kStyleMarkerSize + i) and maps each returned run back to its index. The copies are the
// instance's own for that request (kInstanceSourceStylesSelector), cleared on every path:
// the user's styles, which every instance shares and which live in the user's file, are
// never touched. Only a component without styles of an instance's own has its styles
// replaced for the request and restored on every path. A component without attribute
// styles (badComponentSelector) is asked in the classic form: styled text whose run sizes
// 10 + i name the style.
//
// Chevron syntax: the document's `showInChevronSyntax`
// asks for the source with mode 0x100.

#include "ScriptEditor/TLOSAScriptModel.h"

#include "services/StyledTextConversion.h"

#include "OSA/OSA.h"

#include <QPointer>

class COSAIDReader;
class ScriptDocumentBase;

class XTLOSAScriptModel : public TLOSAScriptModel {
    Q_OBJECT
public:
    static constexpr double kStyleMarkerSize = 1000;
    static constexpr SInt32 kChevronSourceMode = 0x100;
    // The AppleScript component's script information of an instance itself (the script ID
    // kOSANullScript), 'tlIS': set to the address of a std::vector<OSATextAttributes>, the
    // instance formats with those styles instead of the user's until it is set to 0.
    static constexpr OSType kInstanceSourceStylesSelector = 0x746C4953;

    explicit XTLOSAScriptModel(ScriptDocumentBase* document, QObject* parent = nullptr);

    ScriptDocumentBase* document() const { return mDocument; }

    // Clears the last error and has the document compile its text.
    bool compileScriptSource() override;
    // Ignored while the document loads.
    void setCompiled(bool compiled) override;
    ComponentInstance osaComponent() const override;
    // Replaces the text with the compiled script's styled source (an empty text without a
    // compiled script). Breakpoints stay on their lines. A failure leaves the text as it was
    // and is thrown as a `long` status.
    void displayScriptSource() override;
    // Through the document, which counts no edit for it.
    void redisplayInNewStyles() override;

    // The offset maps of the last display (displayed text ↔ the component's styled text).
    const OffsetMap& attToStylesMap() const { return mAttToStyles; }
    const OffsetMap& stylesToAttMap() const { return mStylesToAtt; }

    // The component's attributed source as the model shows it: runs taken in order of their
    // start, cut to the text and to what earlier runs left; a run in marked style i gets the
    // saved style i and the style index i, any other run (and text no run covers) `plain`.
    static AttributedString MarkedSource(const OSAAttributedString& text, const std::vector<OSATextAttributes>& marked,
                                         const std::vector<OSATextAttributes>& saved, const QVariantMap& plain);

    // The tell context and the editor's evaluations run in the document's script: its default
    // target, and its evaluation context (the paused frame or the compiled script).
    bool hasDefaultTarget() const override;
    FSRef defaultTargetFile() const override;
    void evaluate(const CAEDescReader& source, DescType desiredType, bool allowInteraction, CAEDesc& result,
                  const TCLString& title, long limits) override;

    // Installs the language layer's handlers for documents and models together. Idempotent.
    static void InstallLanguageClients();

protected:
    AttributedString _leopardGetSource(const COSAIDReader& script, OffsetMap& attToStyles, OffsetMap& stylesToAtt);
    AttributedString _classicGetSource(const COSAIDReader& script, OffsetMap& attToStyles, OffsetMap& stylesToAtt);

private:
    QPointer<ScriptDocumentBase> mDocument;
    OffsetMap mAttToStyles{{0, 0}};
    OffsetMap mStylesToAtt{{0, 0}};
};

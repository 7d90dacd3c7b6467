#pragma once
// A plain-text stand-in for the editor's script model: the text, its paragraphs and their line
// records, edits that move the records of the untouched lines along as the editor does and then
// ask for the incremental parse, and an evaluator and progress scope the tests supply.

#include "languages/AppleScriptLineInfo.h"
#include "languages/TellContextModel.h"

#include <functional>
#include <string>
#include <vector>

namespace sourcetests {

// Puts the real AppleScript component into the scratch platform root, once per test program:
// copying it again over a component already loaded would change the code under it.
void InstallAppleScriptComponent();

// Text written with "\n" line ends in the tests.
std::u16string U16(const std::string& utf8);
std::string U8(std::u16string_view text);

class TextModel : public TellContextModel {
public:
    // The records start as after opening a script: all parsed.
    explicit TextModel(std::u16string text = {});

    SourceText source() const override { return mText; }
    SInt32 paragraphCount() const override { return SInt32(mStarts.size()); }
    SInt32 offsetToParagraph(SInt32 offset) const override;
    SInt32 paragraphToOffset(SInt32 paragraph) const override;
    NSRange paragraphRange(SInt32 paragraph) const override;
    const LineInfo* paragraphLineInfo(SInt32 paragraph) const override;
    void setParagraphLineInfo(const LineInfo& info, SInt32 paragraph) override;
    void resetLineInfo() override;

    bool hasDefaultTarget() const override { return mHasDefaultTarget; }
    FSRef defaultTargetFile() const override { return mDefaultTarget; }
    void evaluate(const CAEDescReader& source, DescType desiredType, bool allowInteraction,
                  CAEDesc& result, const TCLString& title, long limits) override;
    std::unique_ptr<EvaluationProgress> openProgress(const TCLString& title) override;

    // Replaces [location, location + length) with `replacement`, keeps the records of the
    // lines before and after the edit with their lines, and runs the incremental parse.
    void Replace(SInt32 location, SInt32 length, std::u16string_view replacement);

    const std::vector<LineInfo>& Records() const { return mInfo; }
    // How many records the last edit stored.
    int StoresOfLastEdit() const { return mStores; }

    // Test hooks.
    std::function<void(const CAEDescReader& source, DescType desiredType, bool allowInteraction,
                       CAEDesc& result, const TCLString& title, long limits)> mEvaluator;
    bool mHasDefaultTarget = false;
    FSRef mDefaultTarget{};
    bool mStopPressed = false;
    std::vector<std::u16string> mProgressMessages;
    int mOpenProgressScopes = 0;

private:
    void ComputeParagraphs();

    std::u16string mText;
    std::vector<SInt32> mStarts;
    std::vector<LineInfo> mInfo;
    int mStores = 0;
};

// Every line parsed in turn from the start, the reference the incremental parse must match.
std::vector<LineInfo> ParseAllLines(std::u16string_view text);

}  // namespace sourcetests

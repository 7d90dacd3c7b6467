#pragma once
// What the outline tests share: the real components installed in the scratch Components
// folders, a waiting loop, a fixture with an outline over the AppleScript component, and
// small rows that stand in for the rows of the object explorer and the stack frames.

#include "support/MainLoop.h"
#include "BrowserView.h"
#include "CBrowserAEDescItem.h"
#include "CBrowserOSAIDItem.h"

#include "languages/COSAComponent.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace browsertest {

// Installs the AppleScript component and the debugging component once and scans them.
void InstallComponents();
using testsupport::RunMainLoopUntil;

CAEDesc Text(const QString& text);
CAEDesc Long(SInt32 value);
// A descriptor compiled and run by AppleScript: `source` is an expression.
CAEDesc Evaluate(const QString& source);
QString Q(const TCLString& text);

// A row of a fixed sort group and order key, standing in for the stack-local, element-list
// and property rows that other parts of the program build.
class TestRow : public CBrowserAbstractItem {
public:
    TestRow(BrowserView* view, ItemGroup group, int key, QString title = {})
        : CBrowserAbstractItem(view), mGroup(group), mKey(key), mTitle(std::move(title)) {}
    ~TestRow() override { BeginDisposing(); }
    ItemGroup GetSortGroup() const override { return mGroup; }
    TCLString GetTitle() const override { return mTitle.toStdU16String(); }
    void GetDescription(TCLString& text, bool& isError) const override { text = u"test"; isError = false; }
    bool IsLessThan(const CBrowserAbstractItem* other) const override
    {
        auto* row = dynamic_cast<const TestRow*>(other);
        return row && mKey < row->mKey;
    }
    bool IsExpandable() const override { return mExpandable; }
    const CAEDescReader& GetValueDesc() const override { return mValue; }
    CAEDescReader& GetValueDesc() override { return mValue; }
    TCLString GetValueText(bool) const override { return u"test"; }
    void Expand(bool) override
    {
        if (mFailExpand)
            throw long(-1708);
    }
    int key() const { return mKey; }

    bool mExpandable = false;
    bool mFailExpand = false;

private:
    ItemGroup mGroup;
    int mKey;
    QString mTitle;
    CAEDesc mValue;
};

class BrowserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A descriptor row owning `value`, made the outline's root and expanded.
    CBrowserAEDescItem* ShowValue(CAEDesc value);
    // The child of `row` whose title is `title`, or null.
    static CBrowserAbstractItem* Child(CBrowserAbstractItem* row, const QString& title);
    static QString ValueText(CBrowserAbstractItem* row);

    std::unique_ptr<BrowserView> view;
    QStringList alerts;
    int beepsAtStart = 0;
    int Beeps() const;
};

}  // namespace browsertest

// Every text view tells of inserted and deleted text only while an assistive technology
// listens (telling costs a count of the whole text before the change), unless it is asked to
// report every change.

#include "AppKit/TextView.h"

#include <QAccessible>

#include <gtest/gtest.h>

namespace {

using B = QsciScintillaBase;

// Counts the view's notices of inserted and deleted text in `notices`.
void CountTextNotices(AppKit::TextView& view, int& notices)
{
    QObject::connect(&view, &B::SCN_MODIFIED, &view, [&notices](int, int type, const char*, int, int, int, int, int, int, int) {
        if (type & (B::SC_MOD_INSERTTEXT | B::SC_MOD_DELETETEXT))
            ++notices;
    });
}

TEST(TextViewAccessibility, TextNoticesPassOnlyWhileAssistiveTechnologyListensUnlessEveryChangeIsReported)
{
    int quietNotices = 0;
    int reportedNotices = 0;
    AppKit::TextView quiet;
    AppKit::TextView reporting;
    reporting.setReportsTextChanges(true);
    CountTextNotices(quiet, quietNotices);
    CountTextNotices(reporting, reportedNotices);
    for (const bool listening : {false, true, false}) {
        SCOPED_TRACE(listening);
        QAccessible::setActive(listening);
        quietNotices = reportedNotices = 0;
        for (AppKit::TextView* view : {&quiet, &reporting}) {
            view->setText(QStringLiteral("one two one"));
            view->setSelectedRange({4, 3});
            view->replaceSelectedText(QStringLiteral("three"));
        }
        EXPECT_EQ(quietNotices > 0, listening);
        EXPECT_GT(reportedNotices, 0);
        EXPECT_EQ(quiet.text(), QStringLiteral("one three one"));
    }
    QAccessible::setActive(false);
    // Asked no more, a view follows assistive technologies again.
    reporting.setReportsTextChanges(false);
    reportedNotices = 0;
    reporting.setText(QStringLiteral("x"));
    EXPECT_EQ(reportedNotices, 0);
}

}  // namespace

// The program's alert log: with TRACELEAF_ALERT_LOG set, every alert is written down and
// answered with the next given return code, then with its first button.
#include "AppKit/Alert.h"
#include "Application/Launch.h"
#include "support/ScratchFolder.h"

#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>

TEST(AlertLog, AlertsAreLoggedAndAnsweredInTurn)
{
    const std::filesystem::path log = testsupport::MakeScratchFolder("alerts") / "alerts.log";
    qputenv("TRACELEAF_ALERT_LOG", QByteArray::fromStdString(log.string()));
    qputenv("TRACELEAF_ALERT_ANSWERS", "1001, junk,1000");
    AppKit::Alert::installLogHookFromEnvironment();

    auto ask = [](const QString& message) {
        AppKit::Alert alert;
        alert.setMessageText(message);
        alert.setInformativeText(QStringLiteral("Line one\nline two"));
        alert.addButtonWithTitle(QStringLiteral("Save"));
        alert.addButtonWithTitle(QStringLiteral("Cancel"));
        return alert.runModal();
    };
    EXPECT_EQ(ask("First"), AppKit::AlertSecondButtonReturn);
    EXPECT_EQ(ask("Second"), AppKit::AlertFirstButtonReturn);  // "junk" is passed over
    // The answers used up: the first button, here the older style's default.
    AppKit::Alert* old = AppKit::Alert::withMessage("Third", {}, "Don't", {}, "");
    EXPECT_EQ(old->runModal(), AppKit::AlertDefaultReturn);
    delete old;

    QFile file(QString::fromStdString(log.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("First | Line one line two | Save, Cancel\n"
                             "Second | Line one line two | Save, Cancel\n"
                             "Third |  | OK, Don't\n"));
    AppKit::Alert::setTestHook({});
    qunsetenv("TRACELEAF_ALERT_LOG");
    qunsetenv("TRACELEAF_ALERT_ANSWERS");
}

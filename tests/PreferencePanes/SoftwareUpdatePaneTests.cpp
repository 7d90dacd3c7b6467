// The software update pane: the mode matrix and period pop-up over the two keys the update
// controller reads, the last-run text, and Check Now against the real controller asking a
// server on 127.0.0.1.
#include "PaneTestSupport.h"

#include "SoftwareUpdate/QVXSoftwareUpdateController.h"

#include "AppKit/Alert.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace panes_test;

namespace {

const QString kMode = QStringLiteral("SoftwareUpdateMode");
const QString kFrequency = QStringLiteral("SoftwareUpdateFequency");
const QString kLastCheck = QStringLiteral("SoftwareUpdateLastCheck");

// Answers every request with the version list, a moment later.
class VersionServer : public QObject {
public:
    VersionServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->peek(8192).contains("\r\n\r\n"))
                        return;
                    socket->readAll();
                    const QByteArray body =
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                        "<key>CurrentVersion</key><string>1.0</string></dict></plist>\n";
                    QTimer::singleShot(200, socket, [socket, body] {
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: " +
                                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
                        socket->disconnectFromHost();
                    });
                });
            }
        });
    }
    QString baseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

class SoftwareUpdatePaneTest : public PaneTest {
protected:
    void SetUp() override
    {
        ForgetKeys({kMode, kFrequency, kLastCheck});
        openPane(QStringLiteral("SoftwareUpdatePane"));
    }

    QRadioButton* modeCell(int tag)
    {
        for (QRadioButton* cell : control<QGroupBox>("modeChoice")->findChildren<QRadioButton*>())
            if (cell->property("tag").toInt() == tag)
                return cell;
        ADD_FAILURE() << "no cell of tag " << tag;
        return nullptr;
    }
    QComboBox* frequency() { return control<QComboBox>("frequencyPopup"); }
    void chooseFrequency(int tag)
    {
        frequency()->setCurrentIndex(frequency()->findData(tag));
        emit frequency()->activated(frequency()->currentIndex());
    }
    QString lastRun() { return control<QLabel>("lastRunLabel")->text(); }
};

}  // namespace

TEST_F(SoftwareUpdatePaneTest, FactoryValuesSelectAutomaticWeeklyChecks)
{
    EXPECT_TRUE(modeCell(1)->isChecked());
    EXPECT_EQ(frequency()->currentData().toInt(), 1);
    EXPECT_TRUE(frequency()->isEnabled());
    EXPECT_EQ(lastRun(), "Software Update has not yet run.");
    EXPECT_EQ(control<QLabel>("commentLabel")->text(), "Checking occurs only when Traceleaf is running.");
}

TEST_F(SoftwareUpdatePaneTest, EitherControlWritesBothKeys)
{
    modeCell(0)->click();
    EXPECT_EQ(Defaults().objectForKey(kMode).typeId(), QMetaType::LongLong);
    EXPECT_EQ(Defaults().integerForKey(kMode), 0);
    EXPECT_EQ(Defaults().integerForKey(kFrequency), 1) << "the period stays as it was";
    EXPECT_FALSE(frequency()->isEnabled());

    modeCell(1)->click();
    Defaults().setInteger(kMode, 7);  // written elsewhere meanwhile
    chooseFrequency(2);
    EXPECT_EQ(Defaults().integerForKey(kFrequency), 2);
    EXPECT_EQ(Defaults().integerForKey(kMode), 1) << "the mode is rewritten from the selected cell";
}

TEST_F(SoftwareUpdatePaneTest, LastRunTextComesFromTheArchivedDateOrSaysThereWasNone)
{
    struct Case {
        QVariant stored;
        bool isDate;
    };
    const QDateTime when(QDate(2026, 3, 5), QTime(14, 7), Qt::LocalTime);
    const Case cases[] = {{QVariant(QByteArray("\x00\x00\x00\x09QDateTime", 13)), false},
                          {QVariant(QStringLiteral("yesterday")), false},
                          {QVariant(), true}};
    for (const Case& c : cases) {
        if (c.isDate)
            Defaults().setArchivedValue(kLastCheck, when);
        else
            Defaults().setObject(kLastCheck, c.stored);
        // The controller announces a new date; the pane is selected, so it listens.
        Foundation::NotificationCenter::defaultCenter().postNotificationName(QVX::LastCheckChangedNotification, nullptr);
        EXPECT_EQ(lastRun(), c.isDate ? QStringLiteral("Software Update last ran at 02:07 PM on Mar  5 2026.")
                                      : QStringLiteral("Software Update has not yet run."));
    }
}

TEST_F(SoftwareUpdatePaneTest, ThePaneListensOnlyWhileItIsSelected)
{
    controller()->selectPreferencePaneByIdentifier("com.qvx.traceleaf.prefpane.DebuggerSettingsPane");
    Defaults().setArchivedValue(kLastCheck, QDateTime::currentDateTime());
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QVX::LastCheckChangedNotification, nullptr);
    EXPECT_EQ(lastRun(), "Software Update has not yet run.");
    controller()->selectPreferencePaneByIdentifier("com.qvx.traceleaf.prefpane.SoftwareUpdatePane");
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QVX::LastCheckChangedNotification, nullptr);
    EXPECT_TRUE(lastRun().startsWith("Software Update last ran at "));
}

TEST_F(SoftwareUpdatePaneTest, CheckNowIsDisabledUntilTheCheckEndsAndTheLabelFollows)
{
    VersionServer server;
    qputenv("TRACELEAF_UPDATE_SERVER", server.baseURL().toUtf8());
    auto* checkNow = control<QPushButton>("startUpdateCheck");
    auto* spinner = control<QProgressBar>("progress");
    QStringList seenAtAlert;
    AppKit::Alert::setTestHook([&](AppKit::Alert&) -> std::optional<int> {
        seenAtAlert << (checkNow->isEnabled() ? "enabled" : "disabled") << (spinner->isVisible() ? "spinning" : "still");
        return AppKit::AlertDefaultReturn;
    });
    checkNow->click();
    EXPECT_FALSE(checkNow->isEnabled());
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !seenAtAlert.isEmpty(); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return lastRun().startsWith("Software Update last ran at "); }, 20000));
    AppKit::Alert::setTestHook({});
    qunsetenv("TRACELEAF_UPDATE_SERVER");
    EXPECT_EQ(seenAtAlert, (QStringList{"enabled", "still"}));
    EXPECT_TRUE(checkNow->isEnabled());
    EXPECT_TRUE(spinner->isHidden());
}

TEST_F(SoftwareUpdatePaneTest, ACheckThatEndsWhileAnotherPaneIsShownLeavesCheckNowReady)
{
    VersionServer server;
    qputenv("TRACELEAF_UPDATE_SERVER", server.baseURL().toUtf8());
    AppKit::Alert::setTestHook([](AppKit::Alert&) -> std::optional<int> { return AppKit::AlertDefaultReturn; });
    auto* checkNow = control<QPushButton>("startUpdateCheck");
    auto* spinner = control<QProgressBar>("progress");
    checkNow->click();
    ASSERT_FALSE(checkNow->isEnabled());
    controller()->selectPreferencePaneByIdentifier("com.qvx.traceleaf.prefpane.DebuggerSettingsPane");
    ASSERT_TRUE(QTest::qWaitFor([] { return !QVX::QVXSoftwareUpdateController::instance().isChecking(); }, 20000));
    controller()->selectPreferencePaneByIdentifier("com.qvx.traceleaf.prefpane.SoftwareUpdatePane");
    AppKit::Alert::setTestHook({});
    qunsetenv("TRACELEAF_UPDATE_SERVER");
    EXPECT_TRUE(checkNow->isEnabled());
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_TRUE(lastRun().startsWith("Software Update last ran at ")) << lastRun().toStdString();
}

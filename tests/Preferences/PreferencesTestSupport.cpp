#include "PreferencesTestSupport.h"

#include "AppKit/PreferencePane.h"
#include "Foundation/PropertyList.h"
#include "Preferences/MVPreferencesController.h"
#include "support/ScratchFolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace prefs_test {

QVariantMap PaneInfo(const QString& identifier, const QString& name, const QVariantMap& extra)
{
    QVariantMap info{{QStringLiteral("CFBundleIdentifier"), identifier},
                     {QStringLiteral("NSPrincipalClass"), QStringLiteral("TestPane")},
                     {QStringLiteral("CFBundleExecutable"), QStringLiteral("TestPane.so")}};
    if (!name.isNull())
        info.insert(QStringLiteral("CFBundleName"), name);
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        info.insert(it.key(), it.value());
    return info;
}

std::shared_ptr<Foundation::Bundle> MakeApplication(const std::string& hint, const AppSpec& spec)
{
    const QString app = QString::fromStdString((testsupport::MakeScratchFolder(hint) / "Test.app").string());
    QDir().mkpath(app + QStringLiteral("/Contents/Resources"));
    QDir().mkpath(app + QStringLiteral("/Contents/PreferencePanes"));
    EXPECT_EQ(Foundation::WritePropertyListFile(app + QStringLiteral("/Contents/Info.plist"),
                                                QVariantMap{{QStringLiteral("CFBundleIdentifier"), QStringLiteral("org.example.test")},
                                                            {QStringLiteral("CFBundleName"), QStringLiteral("Testapp")}}),
              0);
    const QString resources = app + QStringLiteral("/Contents/Resources/");
    if (!spec.rawGroups.isEmpty()) {
        QFile file(resources + QStringLiteral("MVPreferencePaneGroups.plist"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(spec.rawGroups);
    } else if (spec.groups) {
        EXPECT_EQ(Foundation::WritePropertyListFile(resources + QStringLiteral("MVPreferencePaneGroups.plist"), *spec.groups), 0);
    }
    if (spec.defaults) {
        EXPECT_EQ(Foundation::WritePropertyListFile(resources + QStringLiteral("MVPreferencePaneDefaults.plist"), *spec.defaults), 0);
    }

    for (const PaneSpec& pane : spec.panes) {
        const QString contents = app + QStringLiteral("/Contents/PreferencePanes/") + pane.folder + QStringLiteral(".prefPane/Contents");
        QDir().mkpath(contents + QStringLiteral("/MacOS"));
        QDir().mkpath(contents + QStringLiteral("/Resources/en.lproj"));
        if (pane.writeInfo) {
            EXPECT_EQ(Foundation::WritePropertyListFile(contents + QStringLiteral("/Info.plist"), pane.info), 0);
        }
        if (!pane.module.isEmpty()) {
            const QString name = pane.info.value(QStringLiteral("CFBundleExecutable"), QStringLiteral("TestPane.so")).toString();
            EXPECT_TRUE(QFile::copy(pane.module, contents + QStringLiteral("/MacOS/") + name));
        }
        if (!pane.iconFile.isEmpty()) {
            QImage icon(32, 32, QImage::Format_ARGB32);
            icon.fill(QColor(40, 110, 200));
            EXPECT_TRUE(icon.save(contents + QStringLiteral("/Resources/") + pane.iconFile));
        }
        if (!pane.infoPlistStrings.isEmpty()) {
            QFile strings(contents + QStringLiteral("/Resources/en.lproj/InfoPlist.strings"));
            EXPECT_TRUE(strings.open(QIODevice::WriteOnly));
            strings.write(pane.infoPlistStrings.toUtf8());
        }
    }
    return Foundation::Bundle::BundleWithPath(app);
}

QStringList Calls(MVPreferencesController& controller, const QString& identifier)
{
    AppKit::PreferencePane* pane = controller.loadedPane(identifier);
    return pane ? pane->property("calls").toStringList() : QStringList();
}

void ClearCalls(MVPreferencesController& controller, const QString& identifier)
{
    if (AppKit::PreferencePane* pane = controller.loadedPane(identifier))
        pane->setProperty("calls", QStringList());
}

QStringList AlertsDuring(const std::function<void()>& work)
{
    QStringList texts;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&texts] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible()) {
                texts << box->text() + QStringLiteral(" / ") + box->informativeText();
                box->accept();
            }
        }
    });
    timer.start();
    work();
    return texts;
}

}  // namespace prefs_test

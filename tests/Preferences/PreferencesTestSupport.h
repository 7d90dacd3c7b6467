#pragma once
// Scratch application bundles with test panes for the preferences window's tests.
#include "Foundation/Bundle.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class MVPreferencesController;

namespace prefs_test {

struct PaneSpec {
    PaneSpec(QString folderName, QVariantMap infoPlist) : folder(std::move(folderName)), info(std::move(infoPlist)) {}
    QString folder;          // "<folder>.prefPane"
    QVariantMap info;        // the Info.plist; none is written when `writeInfo` is false
    bool writeInfo = true;
    QString module = QStringLiteral(TEST_PANE_MODULE);  // copied to Contents/MacOS; empty: none
    QString iconFile;        // a 32 × 32 PNG of that name in Resources
    QString infoPlistStrings;  // en.lproj/InfoPlist.strings, when not empty
};

// The Info.plist of a test pane: identifier, name, principal class and executable.
QVariantMap PaneInfo(const QString& identifier, const QString& name, const QVariantMap& extra = {});

struct AppSpec {
    QList<PaneSpec> panes;
    std::optional<QVariant> groups;    // MVPreferencePaneGroups.plist
    QByteArray rawGroups;              // written as the groups file instead, when not empty
    std::optional<QVariant> defaults;  // MVPreferencePaneDefaults.plist
};

// A new application bundle in the scratch tree.
std::shared_ptr<Foundation::Bundle> MakeApplication(const std::string& hint, const AppSpec& spec);

// The calls a loaded test pane heard, and forgetting them.
QStringList Calls(MVPreferencesController& controller, const QString& identifier);
void ClearCalls(MVPreferencesController& controller, const QString& identifier);

// Runs `work` and answers the informative texts of the alerts it showed (each dismissed).
QStringList AlertsDuring(const std::function<void()>& work);

}  // namespace prefs_test

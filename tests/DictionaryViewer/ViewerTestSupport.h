#pragma once
// What the dictionary pane's tests share: the program's bundle as the main bundle (its
// built-in stylesheet), the kit's application object, an alert hook that records alerts, and
// dictionaries read from real sdef files.
#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "Foundation/Bundle.h"
#include "MacToolboxLib/CFileSpec.h"
#include "PellamKit/DictionaryViewer/DictionaryPages.h"
#include "dictionary/Dictionary.h"

#include <QApplication>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <string>

namespace viewertest {

inline void UseProgramBundle()
{
    if (!AppKit::App())
        new AppKit::Application(qApp);
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QStringLiteral(TRACELEAF_APP_BUNDLE)));
    ResetDictionaryStylesheets();
}

// Every alert's message, answered with its first button.
inline QStringList& Alerts()
{
    static QStringList alerts;
    return alerts;
}

inline void RecordAlerts()
{
    Alerts().clear();
    AppKit::Alert::setTestHook([](AppKit::Alert& alert) -> std::optional<int> {
        Alerts() << alert.messageText();
        return alert.buttonReturnCodes().value(0);
    });
}

inline std::unique_ptr<Dictionary> ReadDictionary(const std::string& path)
{
    auto dictionary = std::make_unique<Dictionary>();
    dictionary->Read(CFileSpec(QUrl::fromLocalFile(QString::fromStdString(path))));
    return dictionary;
}

inline QString BuiltInStylesheet()
{
    for (const DictionaryStylesheet& sheet : GetDictionaryStylesheets()) {
        if (sheet.name == QLatin1String("AppleScript"))
            return sheet.stylesheetPath();
    }
    return {};
}

inline QString Render(const QString& xml, bool codes = false, bool hidden = false, bool documentation = true,
                      bool elements = true, bool properties = true, bool additions = false)
{
    return QString::fromUtf8(TransformDictionaryXML(xml, BuiltInStylesheet(), codes, hidden, documentation, elements,
                                                    properties, QString(), QString(), additions));
}

}  // namespace viewertest

#pragma once
// What the update and crash-report tests share: a bundle for the program, answering the
// panels that come up, property-list answers.
#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"
#include "support/PanelAnswerer.h"
#include "support/ScratchFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

namespace testsupport {

// Makes a bundle with this Info.plist in the scratch tree and makes it the main bundle.
inline void UseMainBundle(const QVariantMap& info)
{
    const std::filesystem::path folder = MakeScratchFolder("bundle") / "Traceleaf.app";
    std::filesystem::create_directories(folder / "Contents");
    Foundation::WritePropertyListFile(QString::fromStdString((folder / "Contents/Info.plist").string()), info);
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QString::fromStdString(folder.string())));
}

inline QVariantMap ProgramInfo(const QString& version = QStringLiteral("4.5.0"))
{
    return {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.qvx.traceleaf")},
            {QStringLiteral("CFBundleName"), QStringLiteral("Traceleaf")},
            {QStringLiteral("CFBundleVersion"), version}};
}

inline QByteArray PlistBytes(const QVariant& value)
{
    QByteArray bytes;
    Foundation::WritePropertyList(value, Foundation::PropertyListFormat::XML, bytes);
    return bytes;
}

}  // namespace testsupport

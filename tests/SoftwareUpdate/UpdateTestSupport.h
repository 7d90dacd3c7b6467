#pragma once
// What the update and crash-report tests share: a bundle for the program, answering the
// panels that come up, property-list answers.
#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"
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

// A panel that came up: its texts and buttons.
struct PanelSeen {
    QString title;
    QString text;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// While alive, answers every application-modal message box by pressing the button titled
// `press` (the first button when no such button exists), recording what it saw.
class PanelAnswerer {
public:
    explicit PanelAnswerer(QString press) : m_press(std::move(press))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start();
    }

    std::vector<PanelSeen> seen;

private:
    void answer()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->windowModality() != Qt::ApplicationModal || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        PanelSeen panel{box->text(), box->informativeText(), {}, box->icon()};
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            panel.buttons.append(button->text());
            if (button->text() == m_press)
                chosen = button;
        }
        seen.push_back(panel);
        if (!chosen && !box->buttons().isEmpty())
            chosen = box->buttons().first();
        if (chosen)
            chosen->click();
    }

    QString m_press;
    QTimer m_timer;
};

}  // namespace testsupport

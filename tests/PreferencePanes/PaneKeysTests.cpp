// Every setting a preference pane binds to a control is read somewhere in the program other
// than the panes and the table of registered defaults: a checkbox that nothing reads would
// change nothing for the user.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

const QString kSourceDir = QStringLiteral(TRACELEAF_SOURCE_DIR);

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The source files under `folder` (relative to the source tree).
QStringList Sources(const QString& folder)
{
    QStringList paths;
    QDirIterator files(kSourceDir + QLatin1Char('/') + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        paths.append(files.next());
    return paths;
}

TEST(PaneKeys, EveryKeyAPaneBindsIsReadOutsideThePanesAndTheDefaultsTable)
{
    // The keys of the panes' binding tables: rows {"outlet", "key", PreferenceForm::kind, …}.
    static const QRegularExpression kRow(QStringLiteral(R"re(\{\s*"m\w+"\s*,\s*"(\w+)"\s*,\s*PreferenceForm::(\w+))re"));
    QStringList keys;
    for (const QString& path : Sources(QStringLiteral("panes"))) {
        QRegularExpressionMatchIterator rows = kRow.globalMatch(ReadText(path));
        while (rows.hasNext()) {
            const QRegularExpressionMatch row = rows.next();
            if (row.captured(2) != QLatin1String("Custom") && !keys.contains(row.captured(1)))
                keys.append(row.captured(1));
        }
    }
    ASSERT_GT(keys.size(), 40) << "the panes' binding tables were not found";

    // The program's sources, without the panes and the defaults table.
    QString program;
    for (const char* folder : {"Sources", "PellamKit", "Toolcrate", "platform", "storage", "monitors", "languages",
                               "services", "explorer", "dictionary", "plugins"})
        for (const QString& path : Sources(QString::fromLatin1(folder)))
            if (!path.endsWith(QLatin1String("/Sources/Application/Defaults.cpp")) &&
                !path.contains(QLatin1String("/PreferencePanes/")) && !path.contains(QLatin1String("/KeyBindingsPrefs/")))
                program += ReadText(path);
    for (const QString& key : keys)
        EXPECT_TRUE(program.contains(QLatin1Char('"') + key + QLatin1Char('"')))
            << key.toStdString() << " is stored by a pane and read by nothing";
}

}  // namespace

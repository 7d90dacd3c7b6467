#pragma once
// A bench runs in a home folder of its own, so it neither reads nor changes the user's settings.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace bench {

// Points HOME and the XDG configuration, data and cache folders into the folder home.
inline void UseScratchHome(const QString& home)
{
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/cache")).toUtf8());
}

}  // namespace bench

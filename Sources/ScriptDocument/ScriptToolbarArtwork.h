#pragma once
// Glyphs for the script window's toolbar images, drawn on first use and kept.
#include <QIcon>
#include <QString>

// The glyph of a toolbar image name ("Run", "StepOver", "DontStayOpen", ...); a null icon for
// a name without one.
QIcon PaintedScriptToolbarImage(const QString& name);

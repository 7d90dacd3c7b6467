#pragma once
// The pictures and style sheets that rich text from outside names (an application's
// dictionary). A text document loads what its markup names by asking the view it belongs to
// and, when that gives no answer, by opening the file itself: a FIFO named there blocks the
// main thread for good, a device is read without end, and any picture of the user is drawn.
// So a view that shows rich text from outside answers every resource itself: what it serves
// (a dictionary page, the files of its stylesheet bundle), and anything else at once with
// nothing read, a picture with the broken-image mark.
#include <QImage>
#include <QString>
#include <QVariant>

namespace AppKit {

// The mark drawn in place of a picture that is not shown.
QImage BrokenImageMark();

// The answer for a resource of the kind `type` (a QTextDocument::ResourceType) that is not
// served: the broken-image mark for a picture, no text for the rest, never a null value.
QVariant UnservedTextResource(int type);

// Text from outside (a name, a path, a value, a comment) as a tool tip shows it, literally: a
// tool tip takes text that looks like markup for rich text, whose pictures it would read from
// the files they name, so such text is escaped. A label showing outside text is made
// Qt::PlainText for the same reason.
QString PlainToolTip(const QString& text);

}  // namespace AppKit

#pragma once
// Texts of values as the value view and the event log show them: a component's attributed
// display or source as an AttributedString, print-form bytes (Mac OS Roman) as text, an
// attributed text put into a read-only text view with its styles, the small images of the
// text kinds, and which URLs found in a value may be opened.

#include "services/AttributedString.h"

#include "CarbonCore/MacTypes.h"

#include <QImage>
#include <QString>
#include <QUrl>

struct OSAAttributedString;
struct OSATextAttributes;
class QVXTextView;

QVariantMap ToTextAttributes(const OSATextAttributes& style);
AttributedString ToAttributedString(const OSAAttributedString& source);
// The bytes of a handle read as Mac OS Roman.
QString RomanHandleText(Handle handle);
// Replaces the text view's whole text in one step and styles it by the runs' fonts, colours
// and underlines.
void SetTextViewAttributedString(QVXTextView* view, const AttributedString& text);
// "StyledText14x14", "IntlText14x14", "UTF8Text14x14", "UTF16Text14x14": a 14-pixel badge.
QImage TextKindImage(const QString& name);
// Whether a URL that a script's value holds may be handed to the desktop: web and mail
// addresses, and existing files that are neither programs nor folders. Anything else could
// start a program the user never meant to run.
bool IsSafeValueURL(const QUrl& url);

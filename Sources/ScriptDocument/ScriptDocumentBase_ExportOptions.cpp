// What the export panels decide about the written copy beyond its contents.

#include "ScriptDocument/ScriptDocumentBase.h"

#include "MacToolboxLib/CFileSpec.h"

#include "Processes/HiddenExtension.h"

#include <QUrl>

void ScriptDocumentBase::applyHiddenExtension(const QString& path, bool hide)
{
    try {
        const CFileSpec item(QUrl::fromLocalFile(path));
        LSSetExtensionHiddenForRef(&item, hide);
    } catch (long) {
        // The copy is written; it only keeps showing its extension.
    }
}

// What choosing another default target does to the document; the window's toolbar shows the
// target's icon (ScriptWindowToolbar.cpp).

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptWindowToolbar.h"

#include "ScriptDocument/ScriptModel.h"

#include "services/OSALock.h"

#include "AppKit/MainMenu.h"
#include "AppKit/Toolbar.h"
#include "CarbonCore/FourCharCode.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/IconCache.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

void ScriptDocumentBase::defaultTargetChosen()
{
    makeDirty();
    m_compiled = false;
    m_windowToolbarPart->showDefaultTarget();
}

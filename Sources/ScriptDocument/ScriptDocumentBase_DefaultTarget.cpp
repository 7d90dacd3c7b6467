// The default target as the window shows it: the target application's icon on the toolbar
// item and its menu forms, and what choosing another target does to the document.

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

QIcon ScriptDocumentBase::buildAETargetIcon(const QImage& icon)
{
    QPixmap image(32, 32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QRectF(8, 8, 16, 16), icon);
    // The mark of a target, faint over the icon.
    painter.setOpacity(0.6);
    QPen pen(QColor(40, 90, 200));
    pen.setWidthF(2.0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(2, 2, 28, 28));
    painter.drawLine(QPointF(16, 0), QPointF(16, 5));
    painter.drawLine(QPointF(16, 27), QPointF(16, 32));
    painter.drawLine(QPointF(0, 16), QPointF(5, 16));
    painter.drawLine(QPointF(27, 16), QPointF(32, 16));
    painter.end();
    return QIcon(image);
}

QImage ScriptDocumentBase::defaultTargetIcon16() const
{
    if (hasDefaultTarget()) {
        try {
            FSRef file{};
            {
                const SOSAThreadLocker locker;
                m_model->defaultTarget().GetFileSpec(&file);
            }
            return QVX::gIconCache.GetIcon16(CFileSpec(file));
        } catch (long) {
            // A target that names no file shows as the program itself.
        }
    }
    return QVX::gIconCache.GetIcon16(FOUR_CHAR_CODE("daDU"), FOUR_CHAR_CODE("APPL"));
}

void ScriptDocumentBase::defaultTargetChosen()
{
    makeDirty();
    m_compiled = false;
    m_windowToolbarPart->showDefaultTarget(defaultTargetIcon16());
}

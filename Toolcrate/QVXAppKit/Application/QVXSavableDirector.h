#pragma once
// A director whose window can be saved: the save operations are empty here and overridden
// by subclasses that have something to save.
#include "Application/QVXDirector.h"

#include <QByteArray>

class QVXSavableDirector : public QVXDirector {
    Q_OBJECT
public:
    using QVXDirector::QVXDirector;

    virtual QByteArray dataRepresentationOfType(const QString& type) { Q_UNUSED(type); return {}; }
    virtual bool writeToFile(const QString& path, const QString& type) { Q_UNUSED(path); Q_UNUSED(type); return false; }

public slots:
    virtual void saveDocument(QObject* sender) { Q_UNUSED(sender); }
};

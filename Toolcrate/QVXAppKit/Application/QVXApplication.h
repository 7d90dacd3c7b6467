#pragma once
// The application object of programs built on the framework: it announces its termination,
// so open sheets can end before the application goes away, and has new document windows
// placed as the framework places them (QVX::PlaceNewDocumentWindow).
#include "AppKit/Application.h"

#include <QString>

inline const QString QVXApplicationTerminatingNotification = QStringLiteral("QVXApplicationTerminatingNotification");

class QVXApplication : public AppKit::Application {
    Q_OBJECT
public:
    explicit QVXApplication(QObject* parent = nullptr);

public slots:
    // Posts QVXApplicationTerminatingNotification (object: the application), then terminates.
    void terminate(QObject* sender) override;
};

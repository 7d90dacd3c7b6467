#pragma once
// Sending an action up the responder chain of one view: the view and its enclosing views, its
// window, the window's controller and document, in that order. The first that answers the
// action performs it.

#include <QString>

class QObject;
class QWidget;

// Answers whether some responder performed the action.
bool TLTryToPerform(QWidget* from, const QString& action, QObject* sender);

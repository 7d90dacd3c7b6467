#pragma once
// What the component scan does when no debugging component of the right version can be
// registered: it shows a critical alert with one button and, once it is closed, ends the
// application. Both steps go through this interface, so the start-up code (or a test) can put
// its own in place.

#include <QString>

#include <memory>

class MissingComponentAlert {
public:
    virtual ~MissingComponentAlert() = default;

    // Shows the critical alert and returns when the user has closed it.
    virtual void Show(const QString& title, const QString& message, const QString& button) = 0;
    // Ends the application: its terminate request, then the stop of its event loop.
    virtual void TerminateApplication() = 0;
};

// The alert in use: by default a critical message box when the program has a widget
// application object (the text goes to the system log in any case), and a quit of the
// application's event loop, queued so that it also ends a loop that has not started yet.
std::shared_ptr<MissingComponentAlert> GetMissingComponentAlert();
// Puts another in place; null brings the default back.
void SetMissingComponentAlert(std::shared_ptr<MissingComponentAlert> alert);

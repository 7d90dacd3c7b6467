#pragma once
// Preference panes: loadable modules that add a page to an application's preferences window.
//
// A pane is a bundle inside the application bundle:
//
//     Name.prefPane/Contents/Info.plist        CFBundleIdentifier, NSPrincipalClass, labels, icon
//     Name.prefPane/Contents/MacOS/<exe>.so    the module (CFBundleExecutable names it)
//     Name.prefPane/Contents/Resources/...
//
// The module exports one C function, TraceleafPreferencePaneModule, that answers a
// PreferencePaneModule: the interface version it was built against and its factories, one per
// pane class. The host reads the version before anything else and refuses a module of another
// version; then it asks the factory whose class name equals the bundle's NSPrincipalClass for
// the pane. Modules say this with TRACELEAF_PREFERENCE_PANE_MODULE below.
//
// The host then uses only the operations of PreferencePane: it asks for mainView (calling
// loadMainView when there is none yet), tells the pane before and after it is shown and
// left, and asks shouldUnselect before leaving it. A pane that answers UnselectLater calls
// replyToShouldUnselect(true) once it is ready to be left; that posts
// PreferencePaneDoUnselectNotification (object: the pane), which the host observes.
#include "Foundation/Bundle.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace AppKit {

inline const QString PreferencePaneDoUnselectNotification = QStringLiteral("NSPreferencePaneDoUnselectNotification");
inline const QString PreferencePaneCancelUnselectNotification = QStringLiteral("NSPreferencePaneCancelUnselectNotification");

class PreferencePane : public QObject {
    Q_OBJECT
public:
    enum UnselectReply { UnselectCancel = 0, UnselectNow = 1, UnselectLater = 2 };

    explicit PreferencePane(std::shared_ptr<Foundation::Bundle> bundle, QObject* parent = nullptr);
    // Deletes the main view when nobody else has taken it.
    ~PreferencePane() override;

    std::shared_ptr<Foundation::Bundle> bundle() const { return m_bundle; }

    // The pane's page; null until it is loaded.
    QWidget* mainView() const { return m_mainView; }
    void setMainView(QWidget* view);
    // Makes the page when the host first needs it: calls assignMainView, keeps its result
    // and tells mainViewDidLoad. Answers the page, or null when it could not be made.
    virtual QWidget* loadMainView();
    // What loadMainView keeps: panes build their page here (null: failure).
    virtual QWidget* assignMainView() { return nullptr; }
    virtual void mainViewDidLoad() {}

    virtual void willSelect() {}
    virtual void didSelect() {}
    virtual UnselectReply shouldUnselect() { return UnselectNow; }
    virtual void willUnselect() {}
    virtual void didUnselect() {}

    // The control that takes the keyboard focus when the pane is shown (null: none).
    QWidget* initialKeyView() const { return m_initialKeyView; }
    void setInitialKeyView(QWidget* view) { m_initialKeyView = view; }

public slots:
    // The answer to an UnselectLater: true lets the host leave the pane now.
    void replyToShouldUnselect(bool shouldUnselect);

private:
    std::shared_ptr<Foundation::Bundle> m_bundle;
    QPointer<QWidget> m_mainView;
    QPointer<QWidget> m_initialKeyView;
};

// The interface between the host and pane modules. The version changes whenever the layout
// of these structures or of PreferencePane changes.
constexpr std::uint32_t PreferencePaneInterfaceVersion = 1;

struct PreferencePaneFactory {
    const char* className;
    PreferencePane* (*create)(std::shared_ptr<Foundation::Bundle> bundle);
};

struct PreferencePaneModule {
    std::uint32_t interfaceVersion;  // first, so that any module's version can be read
    std::uint32_t factoryCount;
    const PreferencePaneFactory* factories;
};

using PreferencePaneModuleFunction = const PreferencePaneModule* (*)();
inline constexpr const char* PreferencePaneModuleSymbol = "TraceleafPreferencePaneModule";

// Loads the module of the pane bundle and makes an instance of its principal class. Null when
// that fails; `error` then says why (no executable, the module would not load, another
// interface version, no factory for the principal class, the factory made nothing).
PreferencePane* InstantiatePreferencePane(const std::shared_ptr<Foundation::Bundle>& bundle, QString* error = nullptr);

}  // namespace AppKit

// Declares the exported entry of a module with one pane class.
#define TRACELEAF_PREFERENCE_PANE_MODULE(PaneClass)                                                      \
    extern "C" Q_DECL_EXPORT const AppKit::PreferencePaneModule* TraceleafPreferencePaneModule()        \
    {                                                                                                    \
        static const AppKit::PreferencePaneFactory factory{                                             \
            #PaneClass, [](std::shared_ptr<Foundation::Bundle> bundle) -> AppKit::PreferencePane* {     \
                return new PaneClass(std::move(bundle));                                                 \
            }};                                                                                          \
        static const AppKit::PreferencePaneModule module{AppKit::PreferencePaneInterfaceVersion, 1, &factory}; \
        return &module;                                                                                  \
    }
